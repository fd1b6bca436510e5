// The stream control's time texts under the video, and the conversion of the media
// library's times (seconds, possibly absurd in a hostile file) to milliseconds.
#pragma once

#include "PlayerEngineChoice.h"

#include <cstdint>
#include <string>

// Network streams: the elapsed time, "%02d:%02d" or from one hour on
// "%02d:%02d:%02d"; nothing below one second. Other paths: position / duration,
// with hours when the duration reaches one hour; nothing while the duration is
// below one second.
[[nodiscard]] std::string fn_sPlayerTimeText(EMediaSource source, int64_t positionMs,
                                             int64_t durationMs);

// Seconds as the media library reports them, to milliseconds: not-a-number and
// negative values become 0, values past 100 years are held there.
[[nodiscard]] int64_t fn_nMediaSecondsToMs(double seconds);
