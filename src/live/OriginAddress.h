// Where a source node pulls its channel from: the origin stream server's host,
// port and request path, set from an origin URL.
#pragma once

#include <cstdint>
#include <string>

struct OriginAddress {
    static constexpr size_t HOST_MAX = 63;

    std::string sHost = "0.0.0.0";
    uint16_t usPort = 0;
    std::string sPath;

    // An origin is set when it names a host other than "0.0.0.0" and a port.
    bool fn_bIsSet() const { return sHost != "0.0.0.0" && usPort != 0; }
};

// Applies an origin URL: an empty URL clears the origin. "http://" and "mms://"
// prefixes are dropped; "host:port/path" sets all three, "host:port" keeps the
// previous path, and a text without ':' changes nothing. A port that is not a
// number from 1 to 65535 is 0 (no origin).
void fn_vApplyOriginUrl(const std::string& url, OriginAddress& origin);
