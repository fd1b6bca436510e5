// The player frame of the desktop client: plays a path or URL on the media
// library, shows the play-state, buffering, open-state and time texts, fits the
// panel to the video, and offers full screen and the compact layout. Its play,
// pause, stop and seek controls go through the engine bridge; the bridge drives it
// through CIntfPlayerFrame.
#pragma once

#include "CIntfPlayerBridge.h"
#include "CIntfPlayerFrame.h"
#include "CPlayerFrameModel.h"
#include "CPlayerStateLog.h"
#include "PlayerFrameOptions.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

class CAudioOnlyPicture;
class CMpvHandle;
class CPlayerControlBar;
class CPlayerStatusBar;
class CScreenSaverInhibitor;
class QStackedWidget;

enum class ECompactLayoutResult {
    Applied,
    Refused, // full screen or maximised: the button is unchecked again
};

enum class EKeyHandling {
    Handled,
    Ignored,
};

class COpalPlayer : public QWidget, public CIntfPlayerFrame {
    Q_OBJECT
public:
    // Null when the media library cannot be started. `bridge` must outlive the
    // frame; `bus` is where the screen-saver service is asked.
    [[nodiscard]] static std::unique_ptr<COpalPlayer>
    fn_pCreate(CIntfPlayerBridge* bridge, const PlayerFrameOptions& options,
               QWidget* parent = nullptr,
               const QDBusConnection& bus = QDBusConnection::sessionBus());
    ~COpalPlayer() override;

    void SetMediaPath(const std::string& path) override;
    void PlayMedia() override;
    void PauseMedia() override;
    void StopMedia() override;
    void CloseAllMedia() override;
    void SeekMedia(int64_t ms) override;
    [[nodiscard]] int64_t GetPositionMs() const override;
    [[nodiscard]] PositionAndDuration GetPositionAndDuration() const override;
    void SetStatusText(const std::string& text) override;
    void ShowTemporaryMessage(const std::string& text, int64_t ms) override;
    void SetMediaTitle(const std::string& title) override;

    // The frame's own controls: forwarded to the bridge.
    void PlayCurrent();
    void PauseCurrent();
    void StopCurrent();
    void SeekCurrent(int64_t ms);

    void SetFullScreen(bool on);
    void FitWindowToVideo();
    [[nodiscard]] ECompactLayoutResult SetCompactLayout(bool on);
    // A medium ended: stop it and ask the bridge what comes next.
    void OnPlaybackEnded();
    void PlayLocalFile(const std::string& path);
    // Enter toggles full screen, Esc leaves it.
    [[nodiscard]] EKeyHandling fn_eHandleScreenKey(int key);

    // The "Volume" (0-100) and "Mute" settings.
    void fn_vSetVolumeSettings(int volume, bool muted);

    [[nodiscard]] const CPlayerFrameModel& fn_cModel() const { return m_cModel; }
    [[nodiscard]] bool fn_bFullScreen() const { return m_eScreen == EScreen::FullScreen; }
    [[nodiscard]] bool fn_bCompactLayout() const { return m_eLayout == ELayout::Compact; }
    [[nodiscard]] QString fn_sStatusLine() const;
    [[nodiscard]] QString fn_sTimeText() const;
    [[nodiscard]] const QString& fn_sMediaTitle() const { return m_sTitle; }
    // The volume the media library plays at.
    [[nodiscard]] std::optional<double> fn_oEngineVolume() const;
    [[nodiscard]] QWidget* fn_pVideoArea() const { return m_pVideoArea; }

signals:
    void mediaTitleChanged(const QString& title);
    void fullScreenChanged(bool on);
    void volumeSettingsChanged(int volume, bool muted);
    // The status line under the video changed (also printed on standard error).
    void statusLineChanged(const QString& status);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class EScreen { Windowed, FullScreen };
    enum class ELayout { Whole, Compact };
    enum class EVideoOutput { Waiting, Ready };
    enum class EDeferredOpen { None, Waiting };
    struct WindowedPlacement {
        QRect cGeometry;
        bool bMaximized = false;
    };

    COpalPlayer(CIntfPlayerBridge* bridge, std::unique_ptr<CMpvHandle> mpv,
                const PlayerFrameOptions& options, QWidget* parent, const QDBusConnection& bus);
    static void fn_vOnMediaWakeUp(void* context);
    void fn_vDrainMediaEvents();
    void fn_vReact(EFrameReaction reaction);
    void fn_vOpenCurrentPath();
    void fn_vOnVideoOutputReady();
    void fn_vApplyVolume();
    void fn_vApplyLayoutMask();
    void fn_vShowControls(bool shown);
    // Keys, right clicks and drops over the native video window; true when used.
    [[nodiscard]] bool fn_bVideoWindowEvent(QEvent* event);
    void fn_vRefresh();
    [[nodiscard]] int64_t fn_nNowMs() const { return m_cClock.elapsed(); }

    CIntfPlayerBridge* m_pBridge; // not owned
    std::unique_ptr<CMpvHandle> m_pMpv;
    CPlayerFrameModel m_cModel;
    CPlayerStateLog m_cStateLog;
    QString m_sTitle;

    QStackedWidget* m_pVideoStack;
    QWidget* m_pVideoArea;
    CAudioOnlyPicture* m_pAudioPicture;
    CPlayerControlBar* m_pControls;
    CPlayerStatusBar* m_pStatusBar;
    CScreenSaverInhibitor* m_pScreenSaver;

    EVideoOutput m_eVideoOutput = EVideoOutput::Waiting;
    EDeferredOpen m_eDeferredOpen = EDeferredOpen::None;
    EScreen m_eScreen = EScreen::Windowed;
    ELayout m_eLayout = ELayout::Whole;
    WindowedPlacement m_cWindowed;
    int m_nVolume = 80;
    bool m_bMuted = false;

    QElapsedTimer m_cClock;
    QTimer m_cTick;          // texts and seek bar while media is open
    QTimer m_cMessageExpiry; // the temporary message's end
    QTimer m_cControlsHide;  // auto-hide of the controls in full screen
};
