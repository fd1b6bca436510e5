// The packet container of the peer wire: the one-byte message id and a content
// buffer with the payload that follows the id on the wire (for the handshake, all
// 68 bytes).
#pragma once

#include "CPacket.h"

#include <cstdint>

enum : uint8_t {
    BTVOD_PACKET_CHOKE = 0,
    BTVOD_PACKET_UNCHOKE = 1,
    BTVOD_PACKET_INTERESTED = 2,
    BTVOD_PACKET_NOT_INTERESTED = 3,
    BTVOD_PACKET_HAVE = 4,
    BTVOD_PACKET_BITFIELD = 5,
    BTVOD_PACKET_REQUEST = 6,
    BTVOD_PACKET_PIECE = 7,
    BTVOD_PACKET_CANCEL = 8,
    BTVOD_PACKET_HANDSHAKE = 9,
    BTVOD_PACKET_SOURCE_REQUEST = 129,
    BTVOD_PACKET_SOURCE_RESPONSE = 130,
    BTVOD_PACKET_KEEPALIVE = 255,
};

class CBTVODPacketCont : public CPacketCont {
public:
    uint8_t fn_nId() const { return m_nId; }
    void fn_vSetId(uint8_t id) { m_nId = id; }

private:
    uint8_t m_nId = 0;
};

using CBTVODPacket = CPacket<CBTVODPacketCont>;
