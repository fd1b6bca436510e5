// What the portal's front end is given: its bounds, the router that answers hot
// requests, and where connections go that it does not serve itself.
#pragma once

#include "CFdHolder.h"
#include "HttpRequestHead.h"
#include "PortalHotRoutes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct FrontEndLimits {
    HttpHeadLimits cHead;
    // Answers waiting to be sent, beyond which a connection's input is not read.
    size_t nOutputMax = 64 * 1024;
    // A connection without any transfer for this long is closed.
    int64_t nIdleMs = 5000;
    // A request head must be whole this long after its first byte.
    int64_t nHeadMs = 10000;
    // Open connections; further ones are closed at once.
    size_t nConnectionsMax = 4096;
};

// Appends the whole answer to `output` and says ANSWERED, or says HAND_OVER and
// leaves `output` as it is. Runs on the front end's thread.
using FrontRouter = std::function<FrontRoute(const HttpRequestHead& head, std::string& output)>;
// Takes over a connection: its socket and the input not yet answered, which begins
// with a whole request head. Must not block the front end's thread for long.
using FrontHandOver = std::function<void(CFdHolder socket, std::string input)>;
