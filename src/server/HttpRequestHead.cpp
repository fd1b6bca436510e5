/*
 * Parses an HTTP/1.x request head strictly. fn_eParseRequestHead looks for the blank line only
 * within nHeadMax bytes; without it, the input is either too large or screened by checkPartialHead
 * for faults already visible. With it, the head is split into CRLF lines: the request line is
 * parsed, then each field line is counted and checked, with Host, Connection and Transfer-Encoding
 * noted. Last, fn_cDeclaredBodyLength reads the body length from the head.
 */
#include "HttpRequestHead.h"

#include "HttpBodyLength.h"

namespace {
constexpr std::string_view CRLF = "\r\n";
constexpr std::string_view HEAD_END = "\r\n\r\n";

bool isTokenChar(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    // Token characters are letters, digits and these symbols, so separators such as ':', '/' and
    // space are never part of a token.
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isToken(std::string_view text) {
    if (text.empty())
        return false;
    for (unsigned char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

bool isTargetText(std::string_view text) {
    if (text.empty())
        return false;
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7f)
            return false;
    }
    return text.front() == '/' || text.starts_with("http://") || text == "*";
}

// Field values: visible characters, spaces, tabs and bytes above 0x7f.
bool isFieldValue(std::string_view text) {
    for (unsigned char c : text) {
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Whether a comma-separated field value holds `option`.
bool listHolds(std::string_view value, std::string_view option) {
    // Items are trimmed of spaces and tabs and compared without case: "Keep-Alive , close" holds
    // both "close" and "keep-alive".
    while (!value.empty()) {
        const size_t comma = value.find(',');
        if (sameLetters(trimmed(value.substr(0, comma)), option))
            return true;
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

HeadParse parseRequestLine(std::string_view line, HttpRequestHead& head) {
    const size_t firstSpace = line.find(' ');
    // npos passes through, so one check catches a missing first or second space; extra spaces end
    // up in the version and fail the exact comparison.
    const size_t secondSpace =
        firstSpace == std::string_view::npos ? firstSpace : line.find(' ', firstSpace + 1);
    if (secondSpace == std::string_view::npos)
        return HeadParse::MALFORMED;
    head.sMethod = line.substr(0, firstSpace);
    head.sTarget = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::string_view version = line.substr(secondSpace + 1);
    if (!isToken(head.sMethod) || !isTargetText(head.sTarget))
        return HeadParse::MALFORMED;
    if (version == "HTTP/1.1")
        head.eVersion = HttpVersion::HTTP_1_1;
    else if (version == "HTTP/1.0")
        head.eVersion = HttpVersion::HTTP_1_0;
    else
        return HeadParse::MALFORMED;
    return HeadParse::COMPLETE;
}

// A head not yet whole is refused as soon as a line ends without CR or the request
// line is wrong, instead of waiting for bytes that cannot mend it.
HeadParse checkPartialHead(std::string_view input) {
    HttpRequestHead head;
    // Every LF seen so far must follow a CR; testing lf == 0 first keeps input[lf - 1] in range.
    for (size_t lf = input.find('\n'); lf != std::string_view::npos;
         lf = input.find('\n', lf + 1)) {
        if (lf == 0 || input[lf - 1] != '\r')
            return HeadParse::MALFORMED;
    }
    const size_t firstEnd = input.find(CRLF);
    // Only a whole first line is judged; one still arriving stays INCOMPLETE.
    if (firstEnd != std::string_view::npos &&
        parseRequestLine(input.substr(0, firstEnd), head) != HeadParse::COMPLETE)
        return HeadParse::MALFORMED;
    return HeadParse::INCOMPLETE;
}
} // namespace

HeadParse fn_eParseRequestHead(std::string_view input, HttpRequestHead& head,
                               const HttpHeadLimits& limits) {
    // Searching only the first nHeadMax bytes means an end straddling the limit is not found. With
    // 8192, a blank line starting at byte 8190 is cut to "\r\n", and since the input is then at
    // least 8192 bytes, the head is TOO_LARGE.
    const size_t end = input.substr(0, limits.nHeadMax).find(HEAD_END);
    if (end == std::string_view::npos)
        return input.size() >= limits.nHeadMax ? HeadParse::TOO_LARGE : checkPartialHead(input);
    head = HttpRequestHead{};
    // For "GET / HTTP/1.0\r\n\r\n", end is 14 and nLength is 18.
    head.nLength = end + HEAD_END.size();
    // Each line ends in CRLF; a lone CR or LF anywhere in the head is refused.
    std::string_view rest = input.substr(0, end + CRLF.size());
    // As rest always ends in CRLF, find never misses; a CR or LF left in the line is a lone one,
    // and the lambda returns false.
    const auto nextLine = [&rest](std::string_view& line) {
        const size_t at = rest.find(CRLF);
        line = rest.substr(0, at);
        rest.remove_prefix(at + CRLF.size());
        return line.find_first_of("\r\n") == std::string_view::npos;
    };
    std::string_view line;
    if (!nextLine(line) || parseRequestLine(line, head) != HeadParse::COMPLETE)
        return HeadParse::MALFORMED;
    bool hasHost = false;
    bool close = false;
    bool keepAlive = false;
    for (size_t fields = 0; !rest.empty(); ++fields) {
        // The check comes before each line, so nFieldsMax fields pass and one more is TOO_LARGE.
        if (fields == limits.nFieldsMax)
            return HeadParse::TOO_LARGE;
        if (!nextLine(line))
            return HeadParse::MALFORMED;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon)))
            return HeadParse::MALFORMED; // folded lines start with a space: no token
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (!isFieldValue(value))
            return HeadParse::MALFORMED;
        if (sameLetters(name, "Host")) {
            if (hasHost)
                return HeadParse::MALFORMED;
            hasHost = true;
        } else if (sameLetters(name, "Connection")) {
            // Options from every Connection field add up; close overrides keep-alive below.
            close = close || listHolds(value, "close");
            keepAlive = keepAlive || listHolds(value, "keep-alive");
        } else if (sameLetters(name, "Transfer-Encoding")) {
            head.bHasBody = true;
        }
    }
    if (head.eVersion == HttpVersion::HTTP_1_1 && !hasHost)
        return HeadParse::MALFORMED;
    const HttpDeclaredLength length = fn_cDeclaredBodyLength(input.substr(0, head.nLength));
    if (length.eKind == HttpBodyLength::MALFORMED)
        return HeadParse::MALFORMED;
    head.bHasBody = head.bHasBody || length.nLength > 0;
    // HTTP/1.1 stays open unless close is listed; HTTP/1.0 stays open only with keep-alive and no
    // close.
    head.bKeepAlive = !close && (head.eVersion == HttpVersion::HTTP_1_1 || keepAlive);
    return HeadParse::COMPLETE;
}
