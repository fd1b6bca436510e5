// What the statistics of the engine report for each task and each of its neighbours.
#pragma once

#include "PeerAddress.h"

#include <cstdint>
#include <map>

struct BTVODNeighbourStats {
    float fPercent = 0; // of the torrent the peer has
    bool bOurs = false;
    bool bChokedByPeer = false;
    float fDownRate = 0; // bytes per second
    float fUpRate = 0;
    uint32_t nReceived = 0;
    uint32_t nSent = 0;
};

struct BTVODTaskStats {
    std::map<PeerAddress, BTVODNeighbourStats> mNeighbours;
    float fProgress = 0;
    float fDownRate = 0;
    float fUpRate = 0;
};
