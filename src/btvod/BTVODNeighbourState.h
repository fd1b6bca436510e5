// A copy of one peer connection's state, as the neighbour task keeps it in its
// snapshots and the scheduler and the statistics read it.
#pragma once

#include "CBTVODBlockBitmap.h"
#include "PeerAddress.h"

#include <cstdint>
#include <map>

struct BTVODNeighbourState {
    bool bOurs = false;        // the peer id starts with "-TARN01-"
    bool bLan = false;         // inside the local network mask
    CBTVODBlockBitmap cPieces; // the peer's torrent pieces
    bool bChokedByPeer = true;
    float fDownRate = 0; // bytes per second
    float fUpRate = 0;
    double fTotalReceived = 0;
    double fTotalSent = 0;
    int64_t nConnectTime = 0; // seconds
};

using BTVODNeighbourSnapshot = std::map<PeerAddress, BTVODNeighbourState>;
