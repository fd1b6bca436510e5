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
