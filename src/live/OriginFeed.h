// Turns the frames of one origin connection into the channel's stream header and
// window packets. A data-like frame becomes a data packet whose number is the
// frame's location number, moved by the offset of the origin's numbering.
//
// The offset keeps the channel's numbers going on when the origin restarts its
// numbering: when a connection's first data frame comes with a header other than
// the one the numbering belongs to (a restarted origin), or with a number older
// than the whole window, its numbers are moved to continue at the window's head.
// A restarted origin's packets do not fit the header the window's packets were
// made with, so the window then starts over with the new run (and its players must
// start over with the new header). A reconnection to the same origin keeps the
// offset, so its repeated frames are dropped and a jump is filled as the window does.
#pragma once

#include "CSha1.h"
#include "StreamPacket.h"

#include <array>
#include <cstddef>
#include <cstdint>

class LiveChannel;

// The origin numbering of a channel run; outlives the origin connections.
struct OriginSequenceMap {
    uint32_t nOffset = 0;
    std::array<uint8_t, CSha1::DIGEST_SIZE> aHeaderDigest{};
    bool bMapped = false;
};

enum OriginFrameResult {
    ORIGIN_FRAME_TAKEN,
    // Taken as the first packet of a restarted origin's run: the window started over.
    ORIGIN_FRAME_NEW_RUN,
    // Shorter than a frame head with a location number: not inserted.
    ORIGIN_FRAME_TOO_SHORT,
};

class OriginFeed {
public:
    explicit OriginFeed(OriginSequenceMap& map) : m_rMap(map) {}

    void TakeHeaderFrame(LiveChannel& channel, const uint8_t* frame, size_t length);
    [[nodiscard]] OriginFrameResult TakeDataFrame(LiveChannel& channel, const uint8_t* frame,
                                                  size_t length);
    // Whether this connection delivered a header or a packet.
    bool HasDelivered() const { return m_bHeaderSeen || m_bDataSeen; }

private:
    OriginSequenceMap& m_rMap;
    std::array<uint8_t, CSha1::DIGEST_SIZE> m_aHeaderDigest{};
    bool m_bHeaderSeen = false;
    bool m_bDataSeen = false;
    StreamPacket m_cPacket;
};
