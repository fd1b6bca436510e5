/*
 * Builds a window whose only content is the player page, filling it without margins, wired to a
 * local playback bridge that the window owns. Playing a file goes straight to the bridge, and the
 * window title follows the player's media title when a player exists. Because the bridge is a
 * member and the page a child pointer, the destructor must delete the page by hand.
 */
#include "CPlayerHarnessWindow.h"

#include "COpalPlayer.h"
#include "CPlayerDlg.h"

#include <QVBoxLayout>

CPlayerHarnessWindow::CPlayerHarnessWindow(const PlayerFrameOptions& options, EFileLoop loop)
    : m_cBridge(loop) {
    setWindowTitle("Larkspur player");
    // The bridge is built before the page, which is given a pointer to it.
    m_pPage = new CPlayerDlg(&m_cBridge, options, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pPage);
    // Without a player the title stays fixed; callers check fn_pPlayer for that case.
    if (COpalPlayer* player = fn_pPlayer())
        connect(player, &COpalPlayer::mediaTitleChanged, this, &QWidget::setWindowTitle);
    resize(860, 540);
}

// Qt deletes child widgets only in ~QWidget, after members such as m_cBridge are gone, so the page
// has to be deleted here.
CPlayerHarnessWindow::~CPlayerHarnessWindow() {
    // The page detaches its frame from the bridge, which must still be there.
    delete m_pPage;
}

COpalPlayer* CPlayerHarnessWindow::fn_pPlayer() const {
    return m_pPage->fn_pPlayer();
}

void CPlayerHarnessWindow::fn_vPlayFile(const QString& path) {
    m_cBridge.PlayFile(path.toStdString());
}
