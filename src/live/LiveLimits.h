// Bounds of what the live engines take from the network and queue for it.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes a player connection may have waiting to be sent before it is dropped.
inline constexpr size_t PLAYER_BACKLOG_MAX = 4 * 1024 * 1024;
// Bytes a stream-server connection buffers before reading pauses: one whole frame
// (at most 4 + 65535 bytes) or one head of 16 KiB, with room to spare.
inline constexpr size_t MMS_RECEIVE_MAX = 128 * 1024;
// An origin connection that sent nothing for this long is closed and made anew.
inline constexpr int64_t ORIGIN_SILENCE_LIMIT_MS = 30000;
// After an origin connection that failed or delivered nothing, the next attempt
// waits this long, so that an origin that is down is not flooded with connects.
inline constexpr int64_t ORIGIN_RETRY_PAUSE_MS = 1000;
