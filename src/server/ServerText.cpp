/*
 * Turns client and administrator text into valid UTF-8 without control characters, and rewrites
 * special characters for HTML and for program list pages. fn_sCleanText walks the text one
 * character at a time through characterLength. The two rewrites share replaceEach. A category name
 * passes only if cleaning leaves it unchanged.
 */
#include "ServerText.h"

#include "ServerLimits.h"

#include <algorithm>

namespace {
// Length of the valid UTF-8 character at the front of `text`, or 0.
size_t characterLength(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // Callers pass non-empty text; the first byte is read without a check.
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, so they fall to the last branch and
    // count as invalid.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    // Only the second byte has a narrowed range. E0 9F 80 fails, since 0x9F is below 0xA0.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return length;
}

std::string replaceEach(std::string_view text, std::string_view special,
                        std::string (*replacement)(char)) {
    std::string out;
    out.reserve(text.size());
    // Works byte by byte; the listed characters are all ASCII, and the bytes of multi-byte UTF-8
    // characters are all 0x80 or above, so those characters pass through unchanged.
    for (char c : text) {
        if (special.find(c) == std::string_view::npos)
            out += c;
        else
            out += replacement(c);
    }
    return out;
}
} // namespace

std::string fn_sCleanText(std::string_view text, size_t maxBytes) {
    std::string out;
    out.reserve(std::min(text.size(), maxBytes));
    while (!text.empty()) {
        size_t length = characterLength(text);
        std::string_view piece = text.substr(0, length);
        // An invalid byte is replaced and only that byte is consumed, so the next byte gets its
        // own check.
        if (length == 0) {
            piece = "?";
            length = 1;
        } else if (length == 1 && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7F)) {
            piece = " ";
        }
        // Stops instead of skipping. With maxBytes 4, "ab€" (1+1+3 bytes) yields "ab".
        if (out.size() + piece.size() > maxBytes)
            break;
        out += piece;
        text.remove_prefix(length);
    }
    return out;
}

std::string fn_sHtmlEscape(std::string_view text) {
    return replaceEach(text, "&<>\"'", [](char c) -> std::string {
        switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        default:
            return "&#39;";
        }
    });
}

std::string fn_sPageName(std::string_view name) {
    return replaceEach(name, "<>\"/\\", [](char) -> std::string { return "_"; });
}

bool fn_bIsCategoryName(std::string_view name) {
    // The size check comes first; cleaning with the same limit must then return the name
    // unchanged, which rejects invalid UTF-8 and control characters.
    return !name.empty() && name.size() <= CATEGORY_NAME_MAX &&
           fn_sCleanText(name, CATEGORY_NAME_MAX) == name &&
           name.find_first_of("<>\"&") == std::string_view::npos;
}
