// The description of a live peer handed between the mediator and the distribution
// engine. Records taken from the tracker carry only address and port.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

enum PeerStatus : int32_t { PEER_CONNECTION_STARTED = 0, PEER_CONNECTION_FAILED = 2 };

struct PeerRecord {
    static constexpr size_t ADDRESS_FIELD = 64;

    // In the record of a connected peer: set when this node opened the connection.
    uint8_t bOpenedHere = 0;
    // Carried and exchanged; given no meaning here.
    uint32_t aValues[3] = {};
    uint64_t nValue64 = 0;
    PeerStatus eStatus = PEER_CONNECTION_STARTED;
    // Zero padded; not necessarily terminated when all 64 characters are used.
    char szAddress[ADDRESS_FIELD] = {};
    uint16_t usPort = 0;

    // The address text up to its first zero byte.
    std::string fn_sAddress() const {
        return std::string(szAddress, strnlen(szAddress, ADDRESS_FIELD));
    }

    // Address text (all 64 characters) and port equal.
    bool fn_bSameAddress(const PeerRecord& other) const {
        return usPort == other.usPort &&
               std::memcmp(szAddress, other.szAddress, ADDRESS_FIELD) == 0;
    }
};
