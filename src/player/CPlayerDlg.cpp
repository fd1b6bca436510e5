/*
 * Builds the player page. It creates the frame as a child, or an error label when creation fails,
 * attaches the frame to the bridge, and detaches it in the destructor. Geometry comes from
 * fn_cLayoutPlayerPage and is recomputed on resize, on a new drawer and on every full-screen
 * change. Key presses go first to the frame's screen-key handling.
 */
#include "CPlayerDlg.h"

#include "COpalPlayer.h"
#include "PlayerPageLayout.h"

#include <QKeyEvent>
#include <QLabel>

namespace {
QRect fn_cRect(const PanelRect& rect) {
    return QRect(rect.nX, rect.nY, rect.nWidth, rect.nHeight);
}
} // namespace

CPlayerDlg::CPlayerDlg(CIntfPlayerBridge* bridge, const PlayerFrameOptions& options,
                       QWidget* parent, const QDBusConnection& bus)
    : QWidget(parent), m_pBridge(bridge) {
    setObjectName("playerPage");
    std::unique_ptr<COpalPlayer> player = COpalPlayer::fn_pCreate(bridge, options, this, bus);
    // Without a frame the bridge is never attached. fn_vLayout then only sizes the label, and the
    // destructor skips the detach.
    if (!player) {
        m_pFrameError = new QLabel("Create frame error!", this);
        m_pFrameError->setAlignment(Qt::AlignCenter);
        return;
    }
    m_pPlayer = player.release(); // a child of the page from here on
    connect(m_pPlayer, &COpalPlayer::fullScreenChanged, this, &CPlayerDlg::fn_vLayout);
    m_pBridge->AttachPlayer(m_pPlayer);
}

// This body runs before QWidget deletes the child frame, so the bridge is detached while the frame
// still exists.
CPlayerDlg::~CPlayerDlg() {
    if (m_pPlayer)
        m_pBridge->DetachPlayer();
}

void CPlayerDlg::fn_vSetChannelDrawer(QWidget* drawer) {
    // Any previous drawer is deleted; passing null just removes it and re-lays out the page.
    delete m_pDrawer;
    m_pDrawer = drawer;
    if (m_pDrawer) {
        m_pDrawer->setParent(this);
        m_pDrawer->show();
    }
    fn_vLayout();
}

void CPlayerDlg::fn_vLayout() {
    if (m_pFrameError) {
        m_pFrameError->setGeometry(rect());
        return;
    }
    bool full = m_pPlayer->fn_bFullScreen();
    PlayerPageLayout layout = fn_cLayoutPlayerPage(
        width(), height(), full ? EPageScreen::FullScreen : EPageScreen::Windowed);
    m_pPlayer->setGeometry(fn_cRect(layout.cFrame));
    if (m_pDrawer) {
        // The drawer is hidden in full screen but still given its geometry.
        m_pDrawer->setVisible(!full);
        m_pDrawer->setGeometry(fn_cRect(layout.cDrawer));
    }
}

void CPlayerDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fn_vLayout();
}

void CPlayerDlg::keyPressEvent(QKeyEvent* event) {
    if (m_pPlayer && m_pPlayer->fn_eHandleScreenKey(event->key()) == EKeyHandling::Handled)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}
