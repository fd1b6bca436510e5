#include "TrackerAddress.h"

PeerAddress fn_cTrackerAddressOf(const std::string& url) {
    PeerAddress address;
    size_t slash = url.rfind('/');
    if (slash != 6)
        return address;
    size_t colon = url.rfind(':');
    if (colon == std::string::npos || colon < 7) {
        address.sAddress = url.substr(7, PeerAddress::TEXT_MAX);
        return address;
    }
    address.sAddress = url.substr(7, std::min(colon - 7, PeerAddress::TEXT_MAX));
    uint32_t port = 0;
    for (size_t i = colon + 1; i < url.size() && url[i] >= '0' && url[i] <= '9'; ++i) {
        port = port * 10 + static_cast<uint32_t>(url[i] - '0');
        if (port > 65535) {
            port = 0;
            break;
        }
    }
    address.usPort = static_cast<uint16_t>(port);
    return address;
}
