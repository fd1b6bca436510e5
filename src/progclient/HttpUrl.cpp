/*
 * Splits an absolute http URL into host and port, and percent-encodes and decodes query values.
 */
#include "HttpUrl.h"

#include "HexDigit.h"

namespace {
constexpr std::string_view SCHEME = "http://";

bool hasBlankOrControl(std::string_view text) {
    for (unsigned char c : text) {
        // Any byte up to 0x20 (space and controls) or 0x7F rejects the URL; bytes from 0x80 on
        // pass.
        if (c <= 0x20 || c == 0x7F)
            return true;
    }
    return false;
}
} // namespace

bool fn_bSplitHttpUrl(std::string_view url, std::string& host, uint16_t& port) {
    if (hasBlankOrControl(url))
        return false;
    size_t start = url.find(SCHEME);
    if (start == std::string_view::npos)
        return false;
    start += SCHEME.size();
    size_t slash = url.find('/', start);
    if (slash == std::string_view::npos)
        return false;
    std::string_view authority = url.substr(start, slash - start);
    size_t colon = authority.find(':');
    std::string_view hostText = authority.substr(0, colon);
    if (hostText.empty())
        return false;
    uint32_t number = 80;
    if (colon != std::string_view::npos) {
        std::string_view digits = authority.substr(colon + 1);
        // Five digits at most keep the value below 100000, so the uint32_t cannot overflow before
        // the range check.
        if (digits.empty() || digits.size() > 5)
            return false;
        number = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return false;
            number = number * 10 + static_cast<uint32_t>(c - '0');
        }
        if (number == 0 || number > 65535)
            return false;
    }
    // host and port are written only here, so a failed split leaves both as they were.
    host.assign(hostText);
    port = static_cast<uint16_t>(number);
    return true;
}

std::string fn_sPercentEncode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // A space (0x20) becomes "%20".
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
        }
    }
    return out;
}

std::string fn_sPercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a '%' among the last two characters is copied
        // as is; "%20" becomes a space and "%2G" stays.
        const int high = i + 2 < text.size() ? fn_nHexDigitValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? fn_nHexDigitValue(text[i + 2]) : -1;
        if (text[i] == '%' && high >= 0 && low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}
