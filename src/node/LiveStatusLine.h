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
    // Data payload bytes served to viewers so far.
    uint64_t nUploaded = 0;
};

// "window 99% (1000-1511), 10.0 packets/s, origin connected (3 connections), 2 players,
// uploaded 123456 bytes"
std::string fn_sLiveSourceStatusLine(const LiveSourceStatus& status);

struct LiveViewStatus {
    uint32_t nFillPercent = 0;
    const char* sState = "";
    int nNeighbours = 0;
    double dDownBytesPerSecond = 0;
    double dUpBytesPerSecond = 0;
    // Data packets and stubs that went into the packet window so far.
    uint64_t nPackets = 0;
    uint64_t nStubs = 0;
    // Data payload bytes received from and served to peers so far.
    uint64_t nReceived = 0;
    uint64_t nUploaded = 0;
};

// "window 99%, streaming, 2 neighbours, down 41.2 KB/s, up 12.0 KB/s, packets 1280 stubs 0,
// received 524288 bytes, uploaded 65536 bytes"
std::string fn_sLiveViewStatusLine(const LiveViewStatus& status);
