// The gossip connections' messages. Framing is that of the distribution
// connections (32-bit big-endian length, type byte, payload); an address record is
// a 64-byte zero-padded address text and a 16-bit port written low byte first.
#pragma once

#include "PeerAddress.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

class CByteBuffer;

enum GossipMessageType : uint8_t {
    GOSSIP_HANDSHAKE = 0,
    GOSSIP_SUBSCRIBE = 1,
    GOSSIP_FORWARDED_SUBSCRIPTION = 2,
    GOSSIP_ACCEPTED = 3,
    GOSSIP_UNSUBSCRIBE = 4,
    GOSSIP_UNSUBSCRIBE_REPLACE = 5,
    GOSSIP_HEARTBEAT = 6,
};

inline constexpr size_t GOSSIP_ADDRESS_TEXT = 64;
inline constexpr size_t GOSSIP_ADDRESS_RECORD = GOSSIP_ADDRESS_TEXT + 2;
// The opening message of a gossip connection: length 7, type 0, "GOSSIP".
inline constexpr size_t GOSSIP_HANDSHAKE_SIZE = 11;
inline constexpr std::string_view GOSSIP_HANDSHAKE_TEXT = "GOSSIP";

// An address record at the start of `payload`; false when fewer than 66 bytes. An
// empty text reads as "0.0.0.0".
[[nodiscard]] bool fn_bReadGossipAddress(const uint8_t* payload, size_t length, PeerAddress& out);
// Two records: the leaving node and its replacement.
[[nodiscard]] bool fn_bReadGossipAddressPair(const uint8_t* payload, size_t length,
                                             PeerAddress& first, PeerAddress& second);
[[nodiscard]] bool fn_bWriteGossipAddress(CByteBuffer& out, const PeerAddress& address);
