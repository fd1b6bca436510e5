// What the media library reports about the file it plays, in the frame's own terms.
// The frame's texts and reactions are driven by these events only, so they can be
// fed from a script as well as from the library.
#pragma once

#include <cstdint>
#include <variant>

enum class EMediaContent {
    Video,
    AudioOnly,
};

enum class EMediaEndReason {
    Ended,   // the end of the medium was reached
    Stopped, // closed or replaced on request
    Failed,  // could not be opened or played; see the error code
};

struct MediaFileStarted {
    int64_t nEntryId = 0;
};
struct MediaFileLoaded {
    EMediaContent eContent = EMediaContent::Video;
};
struct MediaFileEnded {
    int64_t nEntryId = 0;
    EMediaEndReason eReason = EMediaEndReason::Stopped;
    int nError = 0; // the media library's error code when Failed
};
struct MediaPauseChanged {
    bool bPaused = false;
};
// The library holds playback until its cache fills again.
struct MediaCacheWaitChanged {
    bool bWaiting = false;
};
struct MediaCacheFillChanged {
    int nPercent = 0;
};
struct MediaPositionChanged {
    int64_t nMs = 0;
};
struct MediaDurationChanged {
    int64_t nMs = 0;
};
struct MediaVideoSizeChanged {
    int nWidth = 0;
    int nHeight = 0;
};
struct MediaEndReachedChanged {
    bool bReached = false;
};
struct MediaSeekStarted {};
struct MediaPlaybackRestarted {};

using MediaEvent = std::variant<MediaFileStarted, MediaFileLoaded, MediaFileEnded,
                                MediaPauseChanged, MediaCacheWaitChanged, MediaCacheFillChanged,
                                MediaPositionChanged, MediaDurationChanged, MediaVideoSizeChanged,
                                MediaEndReachedChanged, MediaSeekStarted, MediaPlaybackRestarted>;
