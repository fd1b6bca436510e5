// A picture of the whole screen once the player has been playing for a while, for
// scripted checks of the desktop client: when LARKSPUR_PLAYING_SCREENSHOT names a
// PNG file, the client saves the screen there PLAYING_SHOT_DELAY_MS after its status
// line starts with "播放" (when it still does and the media plays) and prints
//   "screenshot PATH video X Y W H"
// with the video area's place on the screen. Without the variable nothing is made.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class COpalPlayer;

constexpr int PLAYING_SHOT_DELAY_MS = 2000;
inline constexpr char PLAYING_SHOT_VARIABLE[] = "LARKSPUR_PLAYING_SCREENSHOT";

class CPlayingScreenshot : public QObject {
    Q_OBJECT
public:
    // Null when the variable is unset or empty, or there is no player.
    [[nodiscard]] static std::unique_ptr<CPlayingScreenshot>
    fn_pFromEnvironment(COpalPlayer* player);
    CPlayingScreenshot(COpalPlayer* player, QString path);

private:
    enum class EShot { Waiting, Counting, Taken };
    void fn_vOnStatus(const QString& status);
    void fn_vTake();

    COpalPlayer* m_pPlayer; // not owned; outlives this object
    QString m_sPath;
    QTimer m_cDelay;
    EShot m_eShot = EShot::Waiting;
};
