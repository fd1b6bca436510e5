/*
 * Scans a response head for Content-Length headers and judges whether a body's byte count matches
 * them. Lines are split at '\n', and blanks and '\r' are trimmed from both ends. The first line is
 * skipped as the status line, and the first blank line ends the scan.
 */
#include "HttpBodyLength.h"

#include <cctype>

namespace {
constexpr std::string_view HEADER_NAME = "content-length";
// Digits of a length: 19 always fit in 64 bits.
constexpr size_t LENGTH_DIGITS_MAX = 19;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (isBlank(text.front()) || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool namesContentLength(std::string_view name) {
    if (name.size() != HEADER_NAME.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) != HEADER_NAME[i])
            return false;
    }
    return true;
}

// Refuses empty text, any non-digit (a sign, an inner space) and more than 19 digits, so the sum
// never overflows: 9999999999999999999 is below 2^64.
bool readLength(std::string_view text, uint64_t& length) {
    if (text.empty() || text.size() > LENGTH_DIGITS_MAX)
        return false;
    length = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        length = length * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}
} // namespace

HttpDeclaredLength fn_cDeclaredBodyLength(std::string_view head) {
    HttpDeclaredLength declared;
    // The status line comes first; the head ends at its first empty line.
    size_t at = head.find('\n');
    while (at != std::string_view::npos) {
        const size_t start = at + 1;
        at = head.find('\n', start);
        // A last line without '\n' runs to the end of the text, and the loop stops after it.
        const std::string_view line =
            head.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        if (trimmed(line).empty())
            break;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !namesContentLength(trimmed(line.substr(0, colon))))
            continue;
        uint64_t length = 0;
        // Repeated headers are accepted when they agree: "Content-Length: 12" twice gives 12,
        // while 12 and then 13 gives MALFORMED.
        if (!readLength(trimmed(line.substr(colon + 1)), length) ||
            (declared.eKind == HttpBodyLength::DECLARED && declared.nLength != length))
            return {HttpBodyLength::MALFORMED, 0};
        declared = {HttpBodyLength::DECLARED, length};
    }
    return declared;
}

bool fn_bBodyIsWhole(std::string_view head, uint64_t bodySize) {
    const HttpDeclaredLength declared = fn_cDeclaredBodyLength(head);
    switch (declared.eKind) {
    case HttpBodyLength::UNDECLARED:
        return true;
    case HttpBodyLength::DECLARED:
        return declared.nLength == bodySize;
    case HttpBodyLength::MALFORMED:
        // A malformed length never counts as whole.
        break;
    }
    return false;
}
