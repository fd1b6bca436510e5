/*
 * Converts 20-byte ids to and from 40 hexadecimal digits, with digitValue mapping one digit of
 * either case to 0 to 15, or -1 for any other character.
 */
#include "HashText.h"

namespace {
int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

std::string fn_sHashToHex(const uint8_t hash[20]) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text(40, '0');
    for (int i = 0; i < 20; ++i) {
        // High nibble first: a byte 0xA5 becomes "a5".
        text[2 * i] = DIGITS[hash[i] >> 4];
        text[2 * i + 1] = DIGITS[hash[i] & 0x0F];
    }
    return text;
}

bool fn_bHexToHash(std::string_view text, uint8_t hash[20]) {
    if (text.size() != 40)
        return false;
    // Decodes into a local copy first, so a bad digit late in the text leaves the caller's hash
    // untouched.
    uint8_t bytes[20];
    for (int i = 0; i < 20; ++i) {
        int high = digitValue(text[2 * i]);
        int low = digitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    for (int i = 0; i < 20; ++i)
        hash[i] = bytes[i];
    return true;
}

size_t fn_nHexPairsToHash(std::string_view text, uint8_t hash[20]) {
    size_t read = 0;
    // The bound 2*read+1 < size needs both digits of a pair: "ab1" yields one byte, 0xab, and
    // returns 1.
    for (; read < 20 && 2 * read + 1 < text.size(); ++read) {
        int high = digitValue(text[2 * read]);
        int low = digitValue(text[2 * read + 1]);
        if (high < 0 || low < 0)
            break;
        hash[read] = static_cast<uint8_t>(high << 4 | low);
    }
    for (size_t i = read; i < 20; ++i)
        hash[i] = 0;
    return read;
}
