// Bounds of what the program client takes from the network and from disk. Larger
// input is dropped as a failure, with a diagnostic line.
#pragma once

#include <cstddef>
#include <cstdint>

// A program list page.
inline constexpr size_t PROGRAM_PAGE_MAX = 4 * 1024 * 1024;
// A torrent file, downloaded or handed to the program server (the loader's limit).
inline constexpr size_t PROGRAM_TORRENT_MAX = 20 * 1024 * 1024;
// One framed message from the program server.
inline constexpr size_t PROG_FRAME_MAX = 32 * 1024 * 1024;
// Bytes waiting to go to the program server beyond which torrent replies are dropped.
inline constexpr size_t PROG_SEND_BACKLOG_MAX = 64 * 1024 * 1024;
// How long one contact with the program server may stay open (milliseconds).
inline constexpr int64_t PROGSERVER_CONTACT_LIMIT_MS = 60000;
