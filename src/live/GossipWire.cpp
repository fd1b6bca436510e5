/*
 * Reads and writes the fixed 66-byte address record that gossip messages carry: a zero-padded
 * 64-byte text and then a port, low byte first. A pair is two such records back to back: the
 * leaving node, then its replacement.
 */
#include "GossipWire.h"

#include "CByteBuffer.h"

#include <algorithm>
#include <cstring>

bool fn_bReadGossipAddress(const uint8_t* payload, size_t length, PeerAddress& out) {
    if (length < GOSSIP_ADDRESS_RECORD)
        return false;
    const auto* text = reinterpret_cast<const char*>(payload);
    const size_t size = strnlen(text, GOSSIP_ADDRESS_TEXT);
    out.sAddress = size == 0 ? std::string("0.0.0.0") : std::string(text, size);
    // The port bytes are little-endian: bytes 0x50, 0x00 read as port 80.
    out.usPort =
        static_cast<uint16_t>(payload[GOSSIP_ADDRESS_TEXT] | payload[GOSSIP_ADDRESS_TEXT + 1] << 8);
    return true;
}

bool fn_bReadGossipAddressPair(const uint8_t* payload, size_t length, PeerAddress& first,
                               PeerAddress& second) {
    return length >= 2 * GOSSIP_ADDRESS_RECORD && fn_bReadGossipAddress(payload, length, first) &&
           fn_bReadGossipAddress(payload + GOSSIP_ADDRESS_RECORD, length - GOSSIP_ADDRESS_RECORD,
                                 second);
}

bool fn_bWriteGossipAddress(CByteBuffer& out, const PeerAddress& address) {
    uint8_t record[GOSSIP_ADDRESS_RECORD] = {};
    // A text longer than 64 bytes is cut at 64 with no terminator. A shorter one keeps the zero
    // padding from the record's initialiser.
    std::memcpy(record, address.sAddress.data(),
                std::min(address.sAddress.size(), GOSSIP_ADDRESS_TEXT));
    record[GOSSIP_ADDRESS_TEXT] = static_cast<uint8_t>(address.usPort);
    record[GOSSIP_ADDRESS_TEXT + 1] = static_cast<uint8_t>(address.usPort >> 8);
    return out.fn_bAppendBytes(record, sizeof(record));
}
