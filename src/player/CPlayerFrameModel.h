// The player frame's state without any window or media library: the current path,
// the engine chosen for it, the load and playback states, positions, and the texts
// under the video. The frame feeds it its own commands and the media events and
// carries out the actions it answers with.
#pragma once

#include "CIntfPlayerFrame.h"
#include "MediaEvent.h"
#include "PlayerEngineChoice.h"

#include <cstdint>
#include <string>

enum class EMediaLoadState {
    Closed,
    Loading,
    Loaded,
    Closing,
};

enum class EPlaybackState {
    Stopped,
    Paused,
    Running,
};

// What a closed frame shows: ready, stopped (a network stream is closed by a
// stop), or the text of the last failed open.
enum class EClosedReason {
    Ready,
    Stopped,
    Failed,
};

enum class EPathChange {
    Unchanged,
    Changed,
};

enum class EPlayAction {
    Refuse,
    Open,   // load the path into the media library
    Resume, // unpause what is loaded
};

enum class EStopAction {
    None,
    Rewind, // pause and seek to the start, keeping the media open
    Unload, // close the stream; the next play opens it again
};

enum class ECloseAction {
    None,
    Unload,
};

enum class ESeekAction {
    Ignore,
    Seek,
};

// What the frame must do after an event.
enum class EFrameReaction {
    None,
    MediaOpened,    // fit the window, set the volume, reset the seek bar
    VideoSizeKnown, // fit the window again
    MediaEnded,     // raise the media-ended flag for the frame's timer
    OpenFailed,     // the status line holds the error text
};

class CPlayerFrameModel {
public:
    [[nodiscard]] EPathChange fn_eSetPath(const std::string& path);
    [[nodiscard]] const std::string& fn_sPath() const { return m_sPath; }

    // Chooses the engine for the current path and what playing it needs.
    [[nodiscard]] EPlayAction fn_ePlanPlay();
    // The path was handed to the media library to open (and play).
    void fn_vOpenIssued();
    // The media library would not take the open request at all.
    void fn_vOpenRefused();
    // The media library was told to play or pause.
    void fn_vResumeIssued();
    void fn_vPauseIssued();
    [[nodiscard]] EStopAction fn_eStop();
    [[nodiscard]] ECloseAction fn_eClose();
    [[nodiscard]] ESeekAction fn_eSeek(int64_t ms);

    [[nodiscard]] EFrameReaction fn_eOnEvent(const MediaEvent& event);
    // The media-ended flag, cleared by taking it.
    [[nodiscard]] bool fn_bTakeMediaEnded();

    [[nodiscard]] int64_t fn_nPositionMs() const;
    [[nodiscard]] PositionAndDuration fn_cPositionAndDuration() const;

    void fn_vSetStatusText(const std::string& text) { m_sStatusText = text; }
    void fn_vShowTemporaryMessage(const std::string& text, int64_t nowMs, int64_t forMs);
    // The line under the video: a temporary message, else the bridge's status
    // text, else the engine's own state text.
    [[nodiscard]] std::string fn_sStatusLine(int64_t nowMs) const;
    [[nodiscard]] std::string fn_sStateText() const;
    [[nodiscard]] std::string fn_sTimeText() const;
    // When the temporary message expires (0: none).
    [[nodiscard]] int64_t fn_nMessageExpiryMs() const { return m_nMessageUntilMs; }

    [[nodiscard]] PlayerEngineChoice fn_cEngine() const { return m_cEngine; }
    [[nodiscard]] EMediaLoadState fn_eLoadState() const { return m_eLoad; }
    [[nodiscard]] EPlaybackState fn_ePlayback() const { return m_ePlayback; }
    [[nodiscard]] EMediaContent fn_eContent() const { return m_eContent; }
    [[nodiscard]] int fn_nVideoWidth() const { return m_nVideoWidth; }
    [[nodiscard]] int fn_nVideoHeight() const { return m_nVideoHeight; }
    [[nodiscard]] int64_t fn_nDurationMs() const { return m_nDurationMs; }
    // Media is loaded and running: the screen saver is held off.
    [[nodiscard]] bool fn_bPlaying() const;

private:
    // Events of the file the frame opened last (older files' events are stale).
    [[nodiscard]] bool fn_bCurrent() const;
    void fn_vResetMedia();

    std::string m_sPath;
    bool m_bNewPath = false;
    PlayerEngineChoice m_cEngine;
    EMediaLoadState m_eLoad = EMediaLoadState::Closed;
    EPlaybackState m_ePlayback = EPlaybackState::Stopped;
    EClosedReason m_eClosed = EClosedReason::Ready;
    std::string m_sErrorText;
    EMediaContent m_eContent = EMediaContent::Video;

    // Opens handed to the library whose start it has not reported yet, and the
    // library's id of the file being played.
    int m_nPendingOpens = 0;
    int64_t m_nCurrentEntry = -1;

    int64_t m_nPositionMs = 0;
    int64_t m_nSeekBarMs = 0;
    int64_t m_nDurationMs = 0;
    bool m_bSeekPending = false;
    bool m_bSeeking = false;
    bool m_bCacheWait = false;
    int m_nCachePercent = 0;
    int m_nVideoWidth = 0;
    int m_nVideoHeight = 0;
    bool m_bMediaEnded = false;

    std::string m_sStatusText;
    std::string m_sMessage;
    int64_t m_nMessageUntilMs = 0;
};
