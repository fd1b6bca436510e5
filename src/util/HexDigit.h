// The value of one hexadecimal digit, for the parsers of hashes and URLs.
#pragma once

// Either case; -1 for any other character.
[[nodiscard]] constexpr int fn_nHexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
