// One announce target: a tracker, the address peers should connect to, an
// info-hash, and the peers learnt so far.
#pragma once

#include "InfoHash.h"
#include "PeerAddress.h"

#include <cstdint>
#include <map>
#include <vector>

struct CTrackerTask {
    int32_t nId = 0;
    PeerAddress cTracker;
    PeerAddress cLocal;
    InfoHash aInfoHash{};
    // Each peer with the time (ms) a tracker last listed it; sorted by address text
    // and port, so without duplicates.
    std::map<PeerAddress, int64_t> mPeers;
    int64_t nIntervalMs = 0;
    int64_t nLastStartMs = 0;
    bool bInProgress = false;

    // The peers alone, in their order.
    std::vector<PeerAddress> fn_vPeers() const {
        std::vector<PeerAddress> peers;
        peers.reserve(mPeers.size());
        for (const auto& entry : mPeers)
            peers.push_back(entry.first);
        return peers;
    }
};
