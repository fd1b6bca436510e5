// 20-byte ids (info-hashes and channel ids) as 40 hexadecimal digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Lower-case digits, first byte first.
std::string fn_sHashToHex(const uint8_t hash[20]);
// Exactly 40 hexadecimal digits of either case, first pair first; false otherwise
// (the output is then unchanged).
bool fn_bHexToHash(std::string_view text, uint8_t hash[20]);
// Reads up to 20 pairs of hexadecimal digits of either case, first pair first. The
// first pair holding any other character (or missing a digit) stops the reading;
// the bytes from there on are zero. Returns the number of bytes read.
size_t fn_nHexPairsToHash(std::string_view text, uint8_t hash[20]);
