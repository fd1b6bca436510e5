/*
 * Turns media positions and durations into the clock texts shown under the video, and
 * media-library seconds into bounded milliseconds. Both texts go through one formatter that splits
 * milliseconds into hours, minutes and seconds.
 */
#include "PlayerTimeText.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int64_t kSecondMs = 1000;
constexpr int64_t kHourMs = 3600 * kSecondMs;
// 100 years is about 3.15e9 seconds; times 1000 it stays far inside int64_t, so llround never
// overflows.
constexpr double kLongestSeconds = 100.0 * 365 * 24 * 3600;

struct ClockParts {
    long long nHours;
    long long nMinutes;
    long long nSeconds;
};

// Drops the sub-second part and treats negatives as zero: 3723500 ms gives 3723 s, split into 1, 2
// and 3.
ClockParts fn_cSplit(int64_t ms) {
    long long total = static_cast<long long>(ms < 0 ? 0 : ms / kSecondMs);
    return {total / 3600, total / 60 % 60, total % 60};
}

// Without hours the hours are folded into the minutes, so 3723 s prints "62:03"; 48 bytes hold the
// widest values this can produce.
std::string fn_sClock(int64_t ms, bool withHours) {
    ClockParts parts = fn_cSplit(ms);
    char text[48];
    if (withHours)
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", parts.nHours, parts.nMinutes,
                      parts.nSeconds);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld", parts.nHours * 60 + parts.nMinutes,
                      parts.nSeconds);
    return text;
}

} // namespace

std::string fn_sPlayerTimeText(EMediaSource source, int64_t positionMs, int64_t durationMs) {
    if (source == EMediaSource::Network) {
        if (positionMs < kSecondMs)
            return {};
        // Network streams are shown without a duration, so only the position decides whether hours
        // appear.
        return fn_sClock(positionMs, positionMs >= kHourMs);
    }
    if (durationMs < kSecondMs)
        return {};
    // Both halves use the duration's choice so they line up: position 5 min of a 90 min file gives
    // "00:05:00 / 01:30:00".
    bool withHours = durationMs >= kHourMs;
    return fn_sClock(positionMs, withHours) + " / " + fn_sClock(durationMs, withHours);
}

int64_t fn_nMediaSecondsToMs(double seconds) {
    if (std::isnan(seconds) || seconds <= 0)
        return 0;
    if (seconds > kLongestSeconds)
        seconds = kLongestSeconds;
    // Rounds to the nearest millisecond after the clamp, so 0.0004 s gives 0.
    return static_cast<int64_t>(std::llround(seconds * 1000.0));
}
