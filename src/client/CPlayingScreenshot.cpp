#include "CPlayingScreenshot.h"

#include "COpalPlayer.h"
#include "Diagnostics.h"
#include "ScreenPicture.h"

#include <cstdlib>
#include <utility>

namespace {
const QString PLAYING_TEXT = QStringLiteral("播放");
} // namespace

std::unique_ptr<CPlayingScreenshot> CPlayingScreenshot::fn_pFromEnvironment(COpalPlayer* player) {
    const char* path = std::getenv(PLAYING_SHOT_VARIABLE);
    if (!player || !path || !*path)
        return nullptr;
    return std::make_unique<CPlayingScreenshot>(player, QString::fromLocal8Bit(path));
}

CPlayingScreenshot::CPlayingScreenshot(COpalPlayer* player, QString path)
    : m_pPlayer(player), m_sPath(std::move(path)) {
    m_cDelay.setSingleShot(true);
    m_cDelay.setInterval(PLAYING_SHOT_DELAY_MS);
    connect(&m_cDelay, &QTimer::timeout, this, &CPlayingScreenshot::fn_vTake);
    connect(player, &COpalPlayer::statusLineChanged, this, &CPlayingScreenshot::fn_vOnStatus);
}

void CPlayingScreenshot::fn_vOnStatus(const QString& status) {
    // Counted from the start of playing; a pause or a wait starts it again. The
    // line may go on after the state ("播放  下载速度..."), changing as it goes.
    const bool playing = status.startsWith(PLAYING_TEXT);
    switch (m_eShot) {
    case EShot::Waiting:
        if (playing) {
            m_eShot = EShot::Counting;
            m_cDelay.start();
        }
        return;
    case EShot::Counting:
        if (!playing) {
            m_eShot = EShot::Waiting;
            m_cDelay.stop();
        }
        return;
    case EShot::Taken:
        return;
    }
}

void CPlayingScreenshot::fn_vTake() {
    // The bridge may say "播放" while the media library still opens the file.
    if (!m_pPlayer->fn_cModel().fn_bPlaying()) {
        m_cDelay.start();
        return;
    }
    m_eShot = EShot::Taken;
    const QImage shot = fn_cSaveScreen(m_sPath);
    if (shot.isNull()) {
        fn_vPrintDiag(DIAG_FRONT_END, "screenshot %s not saved\n", qPrintable(m_sPath));
        return;
    }
    const QWidget* video = m_pPlayer->fn_pVideoArea();
    const QRect area =
        QRect(video->mapToGlobal(QPoint(0, 0)), video->size()).intersected(shot.rect());
    fn_vPrintDiag(DIAG_FRONT_END, "screenshot %s video %d %d %d %d\n", qPrintable(m_sPath),
                  area.x(), area.y(), area.width(), area.height());
}
