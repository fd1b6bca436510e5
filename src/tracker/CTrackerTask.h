// One announce target: a tracker, the address peers should connect to, an
// info-hash, and the peers learnt so far.
#pragma once

#include "InfoHash.h"
#include "PeerAddress.h"

#include <cstdint>
#include <vector>

struct CTrackerTask {
    int32_t nId = 0;
    PeerAddress cTracker;
    PeerAddress cLocal;
    InfoHash aInfoHash{};
    // Sorted by address text and port, without duplicates.
    std::vector<PeerAddress> vPeers;
    int64_t nIntervalMs = 0;
    int64_t nLastStartMs = 0;
    bool bInProgress = false;
};
