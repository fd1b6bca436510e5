// The player page: the player frame on the left and, on the right, the place of the
// channel and program drawer (the drawer itself is made by the client's pages).
// The page attaches the frame to the bridge and detaches it when it goes.
#pragma once

#include "CIntfPlayerBridge.h"
#include "PlayerFrameOptions.h"

#include <QDBusConnection>
#include <QWidget>

class COpalPlayer;
class QLabel;

class CPlayerDlg : public QWidget {
    Q_OBJECT
public:
    // `bridge` must outlive the page.
    CPlayerDlg(CIntfPlayerBridge* bridge, const PlayerFrameOptions& options,
               QWidget* parent = nullptr,
               const QDBusConnection& bus = QDBusConnection::sessionBus());
    ~CPlayerDlg() override;

    // Null when the frame could not be made; the page then shows why.
    [[nodiscard]] COpalPlayer* fn_pPlayer() const { return m_pPlayer; }
    // Puts the channel drawer in its place; the page owns it from then on.
    void fn_vSetChannelDrawer(QWidget* drawer);
    [[nodiscard]] QWidget* fn_pChannelDrawer() const { return m_pDrawer; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fn_vLayout();

    CIntfPlayerBridge* m_pBridge; // not owned
    COpalPlayer* m_pPlayer = nullptr;
    QLabel* m_pFrameError = nullptr;
    QWidget* m_pDrawer = nullptr;
};
