/*
 * Holds the current medium's state apart from the widget: path, load and playback state, chosen
 * engine, position, duration, cache, video size and the texts derived from them. The frame asks
 * fn_ePlanPlay, fn_eStop, fn_eClose or fn_eSeek what to do. It then reports what it issued and
 * passes each media event to fn_eOnEvent, which returns the reaction the frame must handle.
 * m_nPendingOpens counts opens not yet started, so events from an earlier file are ignored until
 * the latest open's start arrives.
 */
#include "CPlayerFrameModel.h"

#include "PlayerOpenErrors.h"
#include "PlayerTimeText.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string fn_sPlaybackText(EPlaybackState state) {
    switch (state) {
    case EPlaybackState::Stopped:
        return "停止";
    case EPlaybackState::Paused:
        return "暂停";
    case EPlaybackState::Running:
        return "播放";
    }
    return {};
}

// The 64-byte buffer holds the formatted text, and %% prints a literal percent sign, so 42 gives
// the text ending in "(42%)".
std::string fn_sBufferingText(int percent) {
    char text[64];
    std::snprintf(text, sizeof text, "缓冲中... (%d%%)", percent);
    return text;
}

// Lets std::visit take one lambda per event alternative.
template <class... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };
template <class... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace

// Unchanged leaves m_bNewPath untouched. Changed sets it, so the next play plan opens the new path
// even while a medium is loaded.
EPathChange CPlayerFrameModel::fn_eSetPath(const std::string& path) {
    // Exact comparison: Linux file names differ by case.
    if (path == m_sPath)
        return EPathChange::Unchanged;
    m_sPath = path;
    m_bNewPath = true;
    return EPathChange::Changed;
}

EPlayAction CPlayerFrameModel::fn_ePlanPlay() {
    // The engine is re-chosen on every plan, even for an empty path.
    m_cEngine = fn_cChoosePlayerEngine(m_sPath);
    if (m_sPath.empty())
        return EPlayAction::Refuse;
    // A medium still closing counts as nothing open.
    bool nothingOpen = m_eLoad == EMediaLoadState::Closed || m_eLoad == EMediaLoadState::Closing;
    if (m_cEngine.eEngine == EPlayerEngine::StreamControl)
        return nothingOpen || m_bNewPath ? EPlayAction::Open : EPlayAction::Resume;
    // The media library finishes a close before it opens the next file, so an
    // open is not refused while a close is still under way.
    if (nothingOpen || m_bNewPath)
        return m_eLoad == EMediaLoadState::Loading ? EPlayAction::Refuse : EPlayAction::Open;
    if (m_eLoad != EMediaLoadState::Loaded)
        return EPlayAction::Refuse;
    // Resuming needs a known duration, except for network sources and still images. For example, a
    // loaded local file whose duration is still 0 gives Refuse.
    bool runsWithoutDuration =
        m_cEngine.eSource == EMediaSource::Network || fn_bIsStillImagePath(m_sPath);
    if (m_nDurationMs <= 0 && !runsWithoutDuration)
        return EPlayAction::Refuse;
    return EPlayAction::Resume;
}

// Load state, playback state, path and pending-open count are left to the callers.
void CPlayerFrameModel::fn_vResetMedia() {
    m_nPositionMs = 0;
    m_nSeekBarMs = 0;
    m_nDurationMs = 0;
    m_bSeekPending = false;
    m_bSeeking = false;
    m_bCacheWait = false;
    m_nCachePercent = 0;
    m_nVideoWidth = 0;
    m_nVideoHeight = 0;
    m_bMediaEnded = false;
    m_eContent = EMediaContent::Video;
    m_sErrorText.clear();
    m_eClosed = EClosedReason::Ready;
}

// Playback is marked Running at once, so a pause or resume issued while loading is kept.
void CPlayerFrameModel::fn_vOpenIssued() {
    fn_vResetMedia();
    m_bNewPath = false;
    ++m_nPendingOpens;
    m_eLoad = EMediaLoadState::Loading;
    m_ePlayback = EPlaybackState::Running;
}

// The Closed/Failed state makes the status line show the refusal text.
void CPlayerFrameModel::fn_vOpenRefused() {
    fn_vResetMedia();
    m_bNewPath = false;
    m_eLoad = EMediaLoadState::Closed;
    m_ePlayback = EPlaybackState::Stopped;
    m_eClosed = EClosedReason::Failed;
    m_sErrorText = fn_sOpenRequestRefusedText();
}

void CPlayerFrameModel::fn_vResumeIssued() {
    if (m_eLoad == EMediaLoadState::Loaded || m_eLoad == EMediaLoadState::Loading)
        m_ePlayback = EPlaybackState::Running;
}

void CPlayerFrameModel::fn_vPauseIssued() {
    if (m_eLoad == EMediaLoadState::Loaded || m_eLoad == EMediaLoadState::Loading)
        m_ePlayback = EPlaybackState::Paused;
}

EStopAction CPlayerFrameModel::fn_eStop() {
    if (m_eLoad == EMediaLoadState::Closed || m_eLoad == EMediaLoadState::Closing)
        return EStopAction::None;
    m_ePlayback = EPlaybackState::Stopped;
    m_bMediaEnded = false;
    // A network medium on the stream-control engine is unloaded and later reads as stopped. Any
    // other medium stays open and is only rewound to 0.
    if (m_cEngine.eEngine == EPlayerEngine::StreamControl &&
        m_cEngine.eSource == EMediaSource::Network) {
        m_eLoad = EMediaLoadState::Closing;
        m_eClosed = EClosedReason::Stopped;
        m_nPositionMs = 0;
        m_nSeekBarMs = 0;
        return EStopAction::Unload;
    }
    m_nPositionMs = 0;
    m_nSeekBarMs = 0;
    // A pending seek blocks position events until MediaPlaybackRestarted, so stale positions
    // cannot pull the bar away from 0. It is set only when Loaded, because a loading medium gets
    // no position events yet.
    m_bSeekPending = m_eLoad == EMediaLoadState::Loaded;
    return EStopAction::Rewind;
}

ECloseAction CPlayerFrameModel::fn_eClose() {
    // The status text is cleared and the medium reset even when nothing is open.
    m_sStatusText.clear();
    bool open = m_eLoad == EMediaLoadState::Loading || m_eLoad == EMediaLoadState::Loaded;
    fn_vResetMedia();
    m_ePlayback = EPlaybackState::Stopped;
    if (!open)
        return ECloseAction::None;
    m_eLoad = EMediaLoadState::Closing;
    return ECloseAction::Unload;
}

ESeekAction CPlayerFrameModel::fn_eSeek(int64_t ms) {
    if (m_eLoad != EMediaLoadState::Loaded)
        return ESeekAction::Ignore;
    // With a duration of 60000, 75000 becomes 60000 and -10 becomes 0. With no duration yet, there
    // is no upper bound.
    ms = std::max<int64_t>(ms, 0);
    if (m_nDurationMs > 0)
        ms = std::min(ms, m_nDurationMs);
    m_nSeekBarMs = ms;
    m_bSeekPending = true;
    m_bMediaEnded = false;
    return ESeekAction::Seek;
}

bool CPlayerFrameModel::fn_bCurrent() const {
    return m_nPendingOpens == 0 &&
           (m_eLoad == EMediaLoadState::Loading || m_eLoad == EMediaLoadState::Loaded);
}

EFrameReaction CPlayerFrameModel::fn_eOnEvent(const MediaEvent& event) {
    return std::visit(
        Overloaded{
            [&](const MediaFileStarted& started) {
                // The count drops only while positive, and the entry id is kept only when the last
                // pending open starts. With two opens issued, the first start leaves 1 and records
                // nothing; the second leaves 0 and records its id.
                if (m_nPendingOpens > 0 && --m_nPendingOpens == 0)
                    m_nCurrentEntry = started.nEntryId;
                return EFrameReaction::None;
            },
            [&](const MediaFileLoaded& loaded) {
                // Only the first load event of the current open moves Loading to Loaded and
                // reports MediaOpened.
                if (!fn_bCurrent() || m_eLoad != EMediaLoadState::Loading)
                    return EFrameReaction::None;
                m_eLoad = EMediaLoadState::Loaded;
                m_eContent = loaded.eContent;
                return EFrameReaction::MediaOpened;
            },
            [&](const MediaFileEnded& ended) {
                // Ends of other entries, or any end while opens are pending, are ignored.
                if (m_nPendingOpens > 0 || ended.nEntryId != m_nCurrentEntry ||
                    m_eLoad == EMediaLoadState::Closed)
                    return EFrameReaction::None;
                m_nCurrentEntry = -1;
                bool wasLoaded = m_eLoad == EMediaLoadState::Loaded;
                m_eLoad = EMediaLoadState::Closed;
                switch (ended.eReason) {
                case EMediaEndReason::Failed:
                    m_eClosed = EClosedReason::Failed;
                    m_sErrorText = fn_sOpenErrorText(ended.nError, fn_eOpenTargetOf(m_sPath));
                    m_ePlayback = EPlaybackState::Stopped;
                    return EFrameReaction::OpenFailed;
                case EMediaEndReason::Ended:
                    m_ePlayback = EPlaybackState::Stopped;
                    // A medium that ends before loading closes without a reaction.
                    if (!wasLoaded)
                        return EFrameReaction::None;
                    m_bMediaEnded = true;
                    return EFrameReaction::MediaEnded;
                case EMediaEndReason::Stopped:
                    // A stopped end closes the load state but leaves playback as the frame set it.
                    return EFrameReaction::None;
                }
                return EFrameReaction::None;
            },
            [&](const MediaPauseChanged& pause) {
                if (!fn_bCurrent())
                    return EFrameReaction::None;
                // A pause event never turns Stopped into Paused, since a local stop keeps the
                // medium loaded.
                if (!pause.bPaused)
                    m_ePlayback = EPlaybackState::Running;
                else if (m_ePlayback != EPlaybackState::Stopped)
                    m_ePlayback = EPlaybackState::Paused;
                return EFrameReaction::None;
            },
            [&](const MediaCacheWaitChanged& wait) {
                if (fn_bCurrent())
                    m_bCacheWait = wait.bWaiting;
                return EFrameReaction::None;
            },
            [&](const MediaCacheFillChanged& fill) {
                if (fn_bCurrent())
                    m_nCachePercent = std::clamp(fill.nPercent, 0, 100);
                return EFrameReaction::None;
            },
            [&](const MediaPositionChanged& position) {
                // While a seek is pending, positions are ignored so the bar keeps the requested
                // target.
                if (!fn_bCurrent() || m_eLoad != EMediaLoadState::Loaded || m_bSeekPending)
                    return EFrameReaction::None;
                m_nPositionMs = std::max<int64_t>(position.nMs, 0);
                m_nSeekBarMs = m_nPositionMs;
                return EFrameReaction::None;
            },
            [&](const MediaDurationChanged& duration) {
                if (fn_bCurrent())
                    m_nDurationMs = std::max<int64_t>(duration.nMs, 0);
                return EFrameReaction::None;
            },
            [&](const MediaVideoSizeChanged& size) {
                // Non-positive or repeated sizes are ignored. A size arriving while Loading is
                // stored, but it is reported only once Loaded.
                if (!fn_bCurrent() || size.nWidth <= 0 || size.nHeight <= 0)
                    return EFrameReaction::None;
                if (size.nWidth == m_nVideoWidth && size.nHeight == m_nVideoHeight)
                    return EFrameReaction::None;
                m_nVideoWidth = size.nWidth;
                m_nVideoHeight = size.nHeight;
                return m_eLoad == EMediaLoadState::Loaded ? EFrameReaction::VideoSizeKnown
                                                          : EFrameReaction::None;
            },
            [&](const MediaEndReachedChanged& end) {
                // The guard on m_bMediaEnded reports an end only once until it is taken, a new
                // seek or a stop.
                if (!fn_bCurrent() || m_eLoad != EMediaLoadState::Loaded || !end.bReached ||
                    m_bMediaEnded || m_ePlayback == EPlaybackState::Stopped)
                    return EFrameReaction::None;
                m_bMediaEnded = true;
                return EFrameReaction::MediaEnded;
            },
            [&](const MediaSeekStarted&) {
                if (fn_bCurrent() && m_eLoad == EMediaLoadState::Loaded)
                    m_bSeeking = true;
                return EFrameReaction::None;
            },
            [&](const MediaPlaybackRestarted&) {
                if (!fn_bCurrent())
                    return EFrameReaction::None;
                // A restart after a seek clears both seek flags, letting position events update
                // the bar again.
                m_bSeeking = false;
                m_bSeekPending = false;
                return EFrameReaction::None;
            },
        },
        event);
}

// Reads the flag and clears it, so each end is handled once.
bool CPlayerFrameModel::fn_bTakeMediaEnded() {
    bool ended = m_bMediaEnded;
    m_bMediaEnded = false;
    return ended;
}

int64_t CPlayerFrameModel::fn_nPositionMs() const {
    // During a pending seek this is the requested target, not the last reported position.
    return m_eLoad == EMediaLoadState::Loaded ? m_nSeekBarMs : 0;
}

PositionAndDuration CPlayerFrameModel::fn_cPositionAndDuration() const {
    if (m_eLoad != EMediaLoadState::Loaded)
        return {};
    bool control = m_cEngine.eEngine == EPlayerEngine::StreamControl;
    // The stream-control engine reports its last real position; the media library reports the
    // seek-bar value.
    return {control ? m_nPositionMs : m_nSeekBarMs, m_nDurationMs};
}

void CPlayerFrameModel::fn_vShowTemporaryMessage(const std::string& text, int64_t nowMs,
                                                 int64_t forMs) {
    m_sMessage = text;
    // With now 1000 and forMs 3000, the message lasts until 4000. Empty text or a non-positive
    // time clears it to 0.
    m_nMessageUntilMs = text.empty() || forMs <= 0 ? 0 : nowMs + forMs;
}

std::string CPlayerFrameModel::fn_sStatusLine(int64_t nowMs) const {
    // A live temporary message outranks the status text, which outranks the state text.
    if (m_nMessageUntilMs != 0 && nowMs < m_nMessageUntilMs)
        return m_sMessage;
    if (!m_sStatusText.empty())
        return m_sStatusText;
    return fn_sStateText();
}

std::string CPlayerFrameModel::fn_sStateText() const {
    bool control = m_cEngine.eEngine == EPlayerEngine::StreamControl;
    switch (m_eLoad) {
    case EMediaLoadState::Loading:
        // Buffering is shown during loading only for the stream-control engine.
        return m_bCacheWait && control ? fn_sBufferingText(m_nCachePercent) : "打开文件...";
    case EMediaLoadState::Loaded:
        if (m_bCacheWait)
            return fn_sBufferingText(m_nCachePercent);
        if (control && m_bSeeking)
            return "定位...";
        return fn_sPlaybackText(m_ePlayback);
    case EMediaLoadState::Closing:
        // The stream-control engine shows the closed reason while still closing, through the
        // fallthrough.
        if (!control)
            return "关闭中...";
        [[fallthrough]];
    case EMediaLoadState::Closed:
        switch (m_eClosed) {
        case EClosedReason::Ready:
            return "就绪";
        case EClosedReason::Stopped:
            return "停止";
        case EClosedReason::Failed:
            return m_sErrorText;
        }
    }
    return {};
}

std::string CPlayerFrameModel::fn_sTimeText() const {
    if (m_eLoad != EMediaLoadState::Loaded)
        return {};
    PositionAndDuration now = fn_cPositionAndDuration();
    EMediaSource source =
        m_cEngine.eEngine == EPlayerEngine::StreamControl ? m_cEngine.eSource : EMediaSource::Local;
    return fn_sPlayerTimeText(source, now.nPositionMs, now.nDurationMs);
}

bool CPlayerFrameModel::fn_bPlaying() const {
    return m_eLoad == EMediaLoadState::Loaded && m_ePlayback == EPlaybackState::Running;
}
