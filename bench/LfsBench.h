// What the store benchmarks share: the task they write (one file of repeated
// pseudo-random data in torrent pieces of 256 KiB with their real SHA-1 hashes, so the
// store checks every piece it completes), their scratch folder and their clock.
#pragma once

#include "BTVODTaskInfo.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t LFS_BENCH_PIECE_LENGTH = 256 * 1024;

// size bytes of pseudo-random data (a multiple of LFS_BENCH_PIECE_LENGTH).
std::vector<uint8_t> fn_vLfsBenchPattern(size_t size);
// A task of total bytes (a multiple of the pattern's size): the pattern over and over.
BTVODTaskInfo fn_cLfsBenchTask(int32_t taskKey, const std::vector<uint8_t>& pattern, size_t total);
// A new folder beside the benchmark program (on the disk it was built on, not a
// memory-backed /tmp); empty, with a diagnostic line, when it cannot be made.
std::string fn_sMakeLfsBenchFolder(const char* argv0);
double fn_fSecondsSince(std::chrono::steady_clock::time_point since);
