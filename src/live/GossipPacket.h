// Container of the gossip connections' messages: the type and the payload.
#pragma once

#include "CPacket.h"
#include "GossipWire.h"

class GossipPacketCont : public CPacketCont {
public:
    uint8_t m_nType = GOSSIP_HEARTBEAT;
};

using GossipPacket = CPacket<GossipPacketCont>;
