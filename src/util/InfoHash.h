// 20-byte ids: torrent info-hashes and live channel ids, and their text form of 40
// hexadecimal digits. Interfaces whose callers hold plain arrays may keep taking
// `const uint8_t[20]`; fn_cInfoHashOf turns such an array into an InfoHash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t INFO_HASH_SIZE = 20;
using InfoHash = std::array<uint8_t, INFO_HASH_SIZE>;

// The 20 bytes at `bytes`.
[[nodiscard]] InfoHash fn_cInfoHashOf(const uint8_t* bytes);
// Lower-case digits, first byte first.
[[nodiscard]] std::string fn_sHashToHex(const uint8_t* hash);
[[nodiscard]] inline std::string fn_sHashToHex(const InfoHash& hash) {
    return fn_sHashToHex(hash.data());
}
// Exactly 40 hexadecimal digits of either case, first pair first; false otherwise
// (the output is then unchanged).
[[nodiscard]] bool fn_bHexToHash(std::string_view text, uint8_t* hash);
[[nodiscard]] inline bool fn_bHexToHash(std::string_view text, InfoHash& hash) {
    return fn_bHexToHash(text, hash.data());
}
// Reads up to 20 pairs of hexadecimal digits of either case, first pair first. The
// first pair holding any other character (or missing a digit) stops the reading;
// the bytes from there on are zero. Returns the number of bytes read.
size_t fn_nHexPairsToHash(std::string_view text, uint8_t* hash);
