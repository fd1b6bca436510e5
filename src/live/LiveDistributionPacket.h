// Container of the distribution connections' messages: the message type and its
// payload (without the length and type that frame it on the wire).
#pragma once

#include "CPacket.h"
#include "DiveWire.h"

class LiveDistributionPacketCont : public CPacketCont {
public:
    uint8_t m_nType = DIVE_CHOKE;
};

using LiveDistributionPacket = CPacket<LiveDistributionPacketCont>;
