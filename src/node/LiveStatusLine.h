// The once-a-second status line of a live source node.
#pragma once

#include "MMSClientsMgr.h"

#include <cstdint>
#include <string>

struct LiveSourceStatus {
    uint32_t nFillPercent = 0;
    uint32_t nFirst = 0;
    uint32_t nLast = 0;
    double dPacketsPerSecond = 0;
    LiveStreamStats cStream;
};

// "window 99% (1000-1511), 10.0 packets/s, origin connected (3 connections), 2 players"
std::string fn_sLiveSourceStatusLine(const LiveSourceStatus& status);
