/*
 * Parses an origin URL into an OriginAddress in place. The scheme prefix is dropped, and the text
 * before the first ':' becomes the host. The digits after that ':' and before the next '/' give
 * the port, and that '/' starts the path. leadingPort turns the port text into a number.
 */
#include "OriginAddress.h"

namespace {
// The leading decimal digits of `text`; 0 when there are none or the value is no port.
uint16_t leadingPort(const std::string& text) {
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        // Stops as soon as the value passes 65535, so a long digit run cannot overflow: "70000"
        // gives 0.
        if (value > 65535)
            return 0;
    }
    return static_cast<uint16_t>(value);
}
} // namespace

void fn_vApplyOriginUrl(const std::string& url, OriginAddress& origin) {
    if (url.empty()) {
        origin.sHost = "0.0.0.0";
        origin.usPort = 0;
        return;
    }
    std::string rest = url;
    if (url.find("http://") != std::string::npos)
        rest = url.substr(7);
    else if (url.find("mms://") != std::string::npos)
        rest = url.substr(6);
    size_t colon = rest.find(':');
    if (colon == std::string::npos)
        return;
    size_t slash = rest.find('/', colon + 1);
    if (slash != std::string::npos) {
        origin.usPort = leadingPort(rest.substr(colon + 1, slash - colon - 1));
        origin.sPath = rest.substr(slash);
    } else {
        origin.usPort = leadingPort(rest.substr(colon + 1));
    }
    // The host keeps at most 63 characters. For example, "srv:8080/live" gives host "srv", port
    // 8080 and path "/live".
    origin.sHost = rest.substr(0, std::min(colon, OriginAddress::HOST_MAX));
}
