/*
 * Feeds one origin connection's frames into a channel. The header digest is kept per connection,
 * while the offset and the digest the numbering belongs to live in the shared sequence map. The
 * first data frame of a connection decides whether the offset moves and whether the window starts
 * over. Every data frame, that first one included, is then numbered with the kept offset and
 * inserted.
 */
#include "OriginFeed.h"

#include "LiveChannel.h"

namespace {
// A data frame carries its location number in bytes 4 to 7, so it needs at least 8 bytes.
constexpr size_t LOCATION_END = 8;

uint32_t readU32LE(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}
} // namespace

void OriginFeed::TakeHeaderFrame(LiveChannel& channel, const uint8_t* frame, size_t length) {
    CSha1::fn_vDigest(frame, length, m_aHeaderDigest.data());
    m_bHeaderSeen = true;
    // A header in the middle of a connection's data keeps the numbering going.
    if (m_bDataSeen)
        m_rMap.aHeaderDigest = m_aHeaderDigest;
    channel.TakeStreamHeader(frame, length);
}

OriginFrameResult OriginFeed::TakeDataFrame(LiveChannel& channel, const uint8_t* frame,
                                            size_t length) {
    if (length < LOCATION_END)
        return ORIGIN_FRAME_TOO_SHORT;
    const uint32_t location = readU32LE(frame + 4);
    OriginFrameResult result = ORIGIN_FRAME_TAKEN;
    if (!m_bDataSeen) {
        m_bDataSeen = true;
        StreamPacketRing& window = channel.GetWindow();
        const uint32_t head = window.GetHead();
        // An untouched window has nothing to continue, so neither the offset nor the window
        // changes.
        const bool empty = head == 0 && window.GetFirst() == 0 && window.GetLast() == 0;
        const bool otherOrigin =
            m_rMap.bMapped && m_bHeaderSeen && m_aHeaderDigest != m_rMap.aHeaderDigest;
        const bool older = location + m_rMap.nOffset < window.GetFirst();
        if (!empty && (otherOrigin || older))
            m_rMap.nOffset = head - location;
        if (!empty && otherOrigin) {
            // The mode is saved and set again around Reset, so the restarted window keeps it.
            const RingMode mode = window.GetMode();
            window.Reset();
            window.SetMode(mode);
            result = ORIGIN_FRAME_NEW_RUN;
        }
        if (m_bHeaderSeen)
            m_rMap.aHeaderDigest = m_aHeaderDigest;
        m_rMap.bMapped = true;
    }
    m_cPacket.SetPayload(frame, static_cast<uint32_t>(length));
    m_cPacket.SetKind(STREAM_PACKET_DATA);
    m_cPacket.SetSeq(location + m_rMap.nOffset);
    (void)channel.InsertPacket(m_cPacket);
    return result;
}
