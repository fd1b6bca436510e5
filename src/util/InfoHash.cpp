/*
 * Converts 20-byte ids between raw arrays and hexadecimal text, with a strict parser that wants
 * exactly 40 digits and a lenient one that reads as many leading pairs as are valid.
 */
#include "InfoHash.h"

#include "HexDigit.h"

#include <algorithm>

InfoHash fn_cInfoHashOf(const uint8_t* bytes) {
    InfoHash hash;
    std::copy_n(bytes, hash.size(), hash.begin());
    return hash;
}

std::string fn_sHashToHex(const uint8_t* hash) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text(2 * INFO_HASH_SIZE, '0');
    for (size_t i = 0; i < INFO_HASH_SIZE; ++i) {
        // High nibble first: the byte 0xA5 gives "a5".
        text[2 * i] = DIGITS[hash[i] >> 4];
        text[2 * i + 1] = DIGITS[hash[i] & 0x0F];
    }
    return text;
}

bool fn_bHexToHash(std::string_view text, uint8_t* hash) {
    if (text.size() != 2 * INFO_HASH_SIZE)
        return false;
    // Decoding goes into a local array first, so a bad digit halfway through leaves the caller's
    // output untouched.
    InfoHash bytes;
    for (size_t i = 0; i < INFO_HASH_SIZE; ++i) {
        const int high = fn_nHexDigitValue(text[2 * i]);
        const int low = fn_nHexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    std::copy(bytes.begin(), bytes.end(), hash);
    return true;
}

size_t fn_nHexPairsToHash(std::string_view text, uint8_t* hash) {
    size_t read = 0;
    // The condition 2 * read + 1 < size needs both digits of a pair, so text of 5 characters gives
    // 2 bytes and its fifth character is ignored.
    for (; read < INFO_HASH_SIZE && 2 * read + 1 < text.size(); ++read) {
        const int high = fn_nHexDigitValue(text[2 * read]);
        const int low = fn_nHexDigitValue(text[2 * read + 1]);
        if (high < 0 || low < 0)
            break;
        hash[read] = static_cast<uint8_t>(high << 4 | low);
    }
    std::fill(hash + read, hash + INFO_HASH_SIZE, uint8_t{0});
    return read;
}
