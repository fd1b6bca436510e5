// A window holding the player page over a local-file bridge: opens the frame and
// plays files without the engines. Used by the player tests and for trying the
// frame by hand (larkspur-player-harness).
#pragma once

#include "CLocalPlaybackBridge.h"
#include "PlayerFrameOptions.h"

#include <QWidget>

class COpalPlayer;
class CPlayerDlg;

class CPlayerHarnessWindow : public QWidget {
    Q_OBJECT
public:
    CPlayerHarnessWindow(const PlayerFrameOptions& options, EFileLoop loop);
    ~CPlayerHarnessWindow() override;

    [[nodiscard]] CPlayerDlg* fn_pPage() const { return m_pPage; }
    // Null when the frame could not be made.
    [[nodiscard]] COpalPlayer* fn_pPlayer() const;
    void fn_vPlayFile(const QString& path);

private:
    CLocalPlaybackBridge m_cBridge;
    CPlayerDlg* m_pPage;
};
