// An address as the engines carry it: an IPv4 text (or host name) of at most 63
// characters and a 16-bit port. "0.0.0.0" with port 0 is the empty address.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

struct PeerAddress {
    static constexpr size_t TEXT_MAX = 63;

    std::string sAddress = "0.0.0.0";
    uint16_t usPort = 0;

    auto operator<=>(const PeerAddress&) const = default;
};
