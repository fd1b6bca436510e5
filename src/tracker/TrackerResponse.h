// Reading a tracker's answer: the HTTP response of an announce, and the bencoded
// body with its peer list.
#pragma once

#include "PeerAddress.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum TrackerResponseKind : int32_t {
    TRACKER_RESPONSE_INVALID = 0,  // not a usable HTTP response
    TRACKER_RESPONSE_BODY = 1,     // status 200: the content is the body
    TRACKER_RESPONSE_REDIRECT = 2, // status 302: the content is the new URL
    TRACKER_RESPONSE_OTHER = 3,    // any other status
};

// Longest body taken from a tracker; a longer one fails the announce.
constexpr size_t TRACKER_MAX_BODY = 1024 * 1024;
// Longest response kept while it arrives: the body and room for the headers.
constexpr size_t TRACKER_MAX_RESPONSE = TRACKER_MAX_BODY + 64 * 1024;

// Reads a whole HTTP response; the body (kind 1) or redirect URL (kind 2) goes to
// `content`.
[[nodiscard]] TrackerResponseKind fn_nReadTrackerHttp(const uint8_t* data, size_t n,
                                                      std::string& content);

// Reads a bencoded tracker body and appends the peers it lists. A failure message
// or a text body is printed and yields no peers.
void fn_vReadTrackerBody(const std::string& body, std::vector<PeerAddress>& peers);
