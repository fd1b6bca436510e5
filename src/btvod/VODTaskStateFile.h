// The state file of one task (in the media folder, named by the task index):
//   0    20   info-hash
//   20   256  task folder, NUL-terminated
//   276  4    b1: bytes of the torrent-piece bitmap (little-endian)
//   280  4    b2: bytes of the VOD-piece bitmap (little-endian)
//   284  b1   torrent-piece bitmap, then b2 bytes of VOD-piece bitmap
// A file whose size is not exactly 284 + b1 + b2, or whose folder text is not
// terminated, is torn and reads as absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct VODTaskState {
    uint8_t aInfoHash[20] = {};
    std::string sFolder;
    std::vector<uint8_t> vTorrentBits;
    std::vector<uint8_t> vVodBits;
};

constexpr size_t VOD_STATE_HEADER_SIZE = 284;
constexpr size_t VOD_STATE_FOLDER_SIZE = 256;

// The file's bytes; false when the folder text does not fit its field.
[[nodiscard]] bool fn_bEncodeTaskState(const VODTaskState& state, std::vector<uint8_t>& bytes);
// Accepts bitmaps of at most maxTorrentBytes and maxVodBytes bytes.
[[nodiscard]] bool fn_bDecodeTaskState(const uint8_t* data, size_t size, uint32_t maxTorrentBytes,
                                       uint32_t maxVodBytes, VODTaskState& state);
[[nodiscard]] bool fn_bReadTaskStateFile(const std::string& path, uint32_t maxTorrentBytes,
                                         uint32_t maxVodBytes, VODTaskState& state);
