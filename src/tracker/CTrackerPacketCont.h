// Container of the tracker's packets: the request bytes on the way out; a
// response kind (TrackerResponseKind) and the body or redirect URL on the way in.
#pragma once

#include "CPacket.h"

#include <cstdint>

class CTrackerPacketCont : public CPacketCont {
public:
    int32_t m_nKind = 0;
};

using CTrackerPacket = CPacket<CTrackerPacketCont>;
