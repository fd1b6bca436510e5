/*
 * Wraps one mpv handle: creation sets fixed options plus video and audio outputs from the frame
 * options, initialises the library and subscribes to a fixed set of properties. Commands (load,
 * stop, pause, seek, volume) pass their mpv status through fn_bReport, so a failure is printed as
 * a diagnostic and returned as false. Events are pulled without blocking by fn_vDrainEvents, and
 * fn_oTranslate turns each one into a MediaEvent. Events that have no translation are dropped. The
 * wake-up callback must be set by the owner, and the destructor clears it before destroying the
 * handle.
 */
#include "CMpvHandle.h"

#include "Diagnostics.h"
#include "PlayerTimeText.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <mpv/client.h>

namespace {

// Reply ids of the observed properties.
enum EObserved : uint64_t {
    // These values are passed as reply_userdata when observing, so property-change events are told
    // apart by them in fn_oTranslate.
    kPause = 1,
    kPausedForCache,
    kCacheBufferingState,
    kTimePos,
    kDuration,
    kDisplayWidth,
    kDisplayHeight,
    kEofReached,
};

struct ObservedProperty {
    EObserved eId;
    const char* sName;
    mpv_format eFormat;
};

// Each format here must match what fn_oTranslate reads for that id: flags as int, integers as
// int64_t, times as double.
constexpr ObservedProperty kObserved[] = {
    {kPause, "pause", MPV_FORMAT_FLAG},
    {kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG},
    {kCacheBufferingState, "cache-buffering-state", MPV_FORMAT_INT64},
    {kTimePos, "time-pos", MPV_FORMAT_DOUBLE},
    {kDuration, "duration", MPV_FORMAT_DOUBLE},
    {kDisplayWidth, "dwidth", MPV_FORMAT_INT64},
    {kDisplayHeight, "dheight", MPV_FORMAT_INT64},
    {kEofReached, "eof-reached", MPV_FORMAT_FLAG},
};

// The library keeps a paused last frame at the end, so a stopped medium stays
// loaded and can be played again from the start.
constexpr const char* kFixedOptions[][2] = {
    {"idle", "yes"},
    {"keep-open", "yes"},
    {"terminal", "no"},
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-cursor", "no"},
    {"audio-display", "no"},
};

// Any format other than a flag gives false, including an unavailable property, which the library
// reports with MPV_FORMAT_NONE.
bool fn_bFlag(const mpv_event_property& property) {
    return property.format == MPV_FORMAT_FLAG && *static_cast<int*>(property.data) != 0;
}

std::optional<int64_t> fn_oInt(const mpv_event_property& property) {
    if (property.format != MPV_FORMAT_INT64)
        return std::nullopt;
    return *static_cast<int64_t*>(property.data);
}

// Time properties arrive as double seconds; an unavailable value (a different format) gives
// nullopt instead of a number.
std::optional<int64_t> fn_oMs(const mpv_event_property& property) {
    if (property.format != MPV_FORMAT_DOUBLE)
        return std::nullopt;
    return fn_nMediaSecondsToMs(*static_cast<double*>(property.data));
}

// mpv statuses are negative on error; success passes silently, and a failure prints the library's
// error text and yields false.
bool fn_bReport(const char* what, int status) {
    if (status >= 0)
        return true;
    fn_vPrintDiag(DIAG_FRONT_END, "player: %s failed: %s\n", what, mpv_error_string(status));
    return false;
}

} // namespace

std::unique_ptr<CMpvHandle> CMpvHandle::fn_pCreate(const PlayerFrameOptions& options) {
    // The library reads and writes numbers in the C locale only.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* raw = mpv_create();
    if (!raw) {
        fn_vPrintDiag(DIAG_FRONT_END, "player: the media library could not be created\n");
        return nullptr;
    }
    // The handle is wrapped before any option is set, so each early return below destroys the
    // library through the destructor.
    std::unique_ptr<CMpvHandle> handle(new CMpvHandle(raw));
    for (const auto& option : kFixedOptions)
        mpv_set_option_string(raw, option[0], option[1]);
    // With "libmpv" video reaches the screen only through a render context (CMpvVideoWindow); with
    // "null" no video is shown at all.
    mpv_set_option_string(raw, "vo",
                          options.eVideo == EPlayerVideoOutput::OpenGlWindow ? "libmpv" : "null");
    // Audio is overridden only for Discard; every other choice keeps the library's default audio
    // output.
    if (options.eAudio == EPlayerAudioOutput::Discard)
        mpv_set_option_string(raw, "ao", "null");
    if (!fn_bReport("starting the media library", mpv_initialize(raw)))
        return nullptr;
    // Subscribed after initialisation; each change then arrives as MPV_EVENT_PROPERTY_CHANGE
    // carrying the id from kObserved.
    for (const ObservedProperty& property : kObserved)
        mpv_observe_property(raw, property.eId, property.sName, property.eFormat);
    return handle;
}

CMpvHandle::~CMpvHandle() {
    mpv_set_wakeup_callback(m_pHandle, nullptr, nullptr);
    mpv_terminate_destroy(m_pHandle);
}

void CMpvHandle::fn_vSetWakeUp(WakeUp wakeUp, void* context) {
    mpv_set_wakeup_callback(m_pHandle, wakeUp, context);
}

bool CMpvHandle::fn_bLoadFile(const std::string& address) {
    // "replace" swaps out whatever is playing instead of appending the file to the playlist.
    const char* command[] = {"loadfile", address.c_str(), "replace", nullptr};
    return fn_bReport("loadfile", mpv_command(m_pHandle, command));
}

bool CMpvHandle::fn_bStop() {
    const char* command[] = {"stop", nullptr};
    return fn_bReport("stop", mpv_command(m_pHandle, command));
}

bool CMpvHandle::fn_bSetPause(bool paused) {
    int flag = paused ? 1 : 0;
    return fn_bReport("pause", mpv_set_property(m_pHandle, "pause", MPV_FORMAT_FLAG, &flag));
}

bool CMpvHandle::fn_bSeekTo(int64_t ms) {
    // Seeks by setting time-pos in seconds: 1500 ms becomes 1.5.
    double seconds = static_cast<double>(ms) / 1000.0;
    return fn_bReport("seek", mpv_set_property(m_pHandle, "time-pos", MPV_FORMAT_DOUBLE, &seconds));
}

bool CMpvHandle::fn_bSetVolume(int volume) {
    double value = volume;
    return fn_bReport("volume", mpv_set_property(m_pHandle, "volume", MPV_FORMAT_DOUBLE, &value));
}

std::optional<double> CMpvHandle::fn_oVolume() const {
    double value = 0;
    if (mpv_get_property(m_pHandle, "volume", MPV_FORMAT_DOUBLE, &value) < 0)
        return std::nullopt;
    return value;
}

// Reports Video when the track count cannot be read. Otherwise it scans at most the first 64
// tracks and reports Video only if one of them has type "video"; a file with 100 tracks whose only
// video track is number 70 reports AudioOnly.
EMediaContent CMpvHandle::fn_eLoadedContent() const {
    int64_t count = 0;
    if (mpv_get_property(m_pHandle, "track-list/count", MPV_FORMAT_INT64, &count) < 0)
        return EMediaContent::Video;
    // A hostile file may list very many tracks; the first ones tell enough.
    constexpr int64_t kTracksLooked = 64;
    for (int64_t i = 0; i < count && i < kTracksLooked; ++i) {
        std::string name = "track-list/" + std::to_string(i) + "/type";
        // The returned string belongs to the library and is released with mpv_free after the
        // comparison.
        char* type = mpv_get_property_string(m_pHandle, name.c_str());
        bool video = type && std::strcmp(type, "video") == 0;
        mpv_free(type);
        if (video)
            return EMediaContent::Video;
    }
    return EMediaContent::AudioOnly;
}

// Both dimensions must be readable, positive and at most 65536 (1 << 16); a width of 0 before any
// video is decoded gives no event.
std::optional<MediaEvent> CMpvHandle::fn_oVideoSize() const {
    int64_t width = 0;
    int64_t height = 0;
    if (mpv_get_property(m_pHandle, "dwidth", MPV_FORMAT_INT64, &width) < 0 ||
        mpv_get_property(m_pHandle, "dheight", MPV_FORMAT_INT64, &height) < 0)
        return std::nullopt;
    constexpr int64_t kLargest = 1 << 16;
    if (width <= 0 || height <= 0 || width > kLargest || height > kLargest)
        return std::nullopt;
    return MediaVideoSizeChanged{static_cast<int>(width), static_cast<int>(height)};
}

std::optional<MediaEvent> CMpvHandle::fn_oTranslate(const mpv_event& event) const {
    switch (event.event_id) {
    case MPV_EVENT_START_FILE:
        return MediaFileStarted{static_cast<mpv_event_start_file*>(event.data)->playlist_entry_id};
    case MPV_EVENT_FILE_LOADED:
        return MediaFileLoaded{fn_eLoadedContent()};
    case MPV_EVENT_END_FILE: {
        const auto* ended = static_cast<mpv_event_end_file*>(event.data);
        // Starts as Stopped and is changed only for end of file (Ended) or an error (Failed); any
        // other end reason remains Stopped.
        MediaFileEnded out{ended->playlist_entry_id, EMediaEndReason::Stopped, ended->error};
        if (ended->reason == MPV_END_FILE_REASON_EOF)
            out.eReason = EMediaEndReason::Ended;
        else if (ended->reason == MPV_END_FILE_REASON_ERROR)
            out.eReason = EMediaEndReason::Failed;
        return out;
    }
    case MPV_EVENT_SEEK:
        return MediaSeekStarted{};
    case MPV_EVENT_PLAYBACK_RESTART:
        return MediaPlaybackRestarted{};
    case MPV_EVENT_PROPERTY_CHANGE:
        break;
    default:
        return std::nullopt;
    }
    // Only property changes reach this point, and their data is always an mpv_event_property.
    const auto& property = *static_cast<mpv_event_property*>(event.data);
    switch (event.reply_userdata) {
    case kPause:
        // An unavailable pause produces no event, whereas paused-for-cache and eof-reached turn an
        // unavailable value into false.
        if (property.format != MPV_FORMAT_FLAG)
            return std::nullopt;
        return MediaPauseChanged{fn_bFlag(property)};
    case kPausedForCache:
        return MediaCacheWaitChanged{fn_bFlag(property)};
    case kCacheBufferingState:
        if (auto percent = fn_oInt(property))
            return MediaCacheFillChanged{static_cast<int>(std::clamp<int64_t>(*percent, 0, 100))};
        return std::nullopt;
    case kTimePos:
        if (auto ms = fn_oMs(property))
            return MediaPositionChanged{*ms};
        return std::nullopt;
    case kDuration:
        // An unknown duration is reported as 0 rather than dropped.
        return MediaDurationChanged{fn_oMs(property).value_or(0)};
    case kDisplayWidth:
    case kDisplayHeight:
        // A change in either dimension re-reads both, so the event always carries a complete size,
        // or nothing until both are valid.
        return fn_oVideoSize();
    case kEofReached:
        return MediaEndReachedChanged{fn_bFlag(property)};
    default:
        return std::nullopt;
    }
}

// A zero timeout makes each wait return at once, and the loop ends at the first MPV_EVENT_NONE. It
// is meant to run on the thread the wake-up callback posts to.
void CMpvHandle::fn_vDrainEvents(const std::function<void(const MediaEvent&)>& sink) {
    for (;;) {
        mpv_event* event = mpv_wait_event(m_pHandle, 0);
        if (event->event_id == MPV_EVENT_NONE)
            return;
        // The event lives only until the next wait, so it is translated first.
        if (std::optional<MediaEvent> translated = fn_oTranslate(*event))
            sink(*translated);
    }
}
