// A reference-counted holder of one PIECE message (index, begin, data) and the
// torrent piece length that turns index and begin into a byte offset of the task's
// data. Received pieces travel in it to the store's writer thread; pieces read back
// by the store travel in it to the connection that sends them.
#pragma once

#include "CBTVODPacketCont.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class CBTVODPieceMessage {
public:
    static constexpr size_t PIECE_HEADER_SIZE = 8; // index and begin

    // A new, empty message with one reference, or null when memory is short.
    [[nodiscard]] static CBTVODPieceMessage* fn_pCreate();
    CBTVODPieceMessage(const CBTVODPieceMessage&) = delete;
    CBTVODPieceMessage& operator=(const CBTVODPieceMessage&) = delete;

    CBTVODPieceMessage* fn_pAddRef();
    // Drops a reference; the last one destroys the message and releases its packet.
    void fn_vRelease();

    // Keeps a reference to a received PIECE packet (its content: index, begin, data).
    void fn_vAdoptPacket(CBTVODPacket* packet, int32_t pieceLength);
    // Builds a PIECE packet for the data at a byte offset; false when the offset does
    // not fit the piece length or no packet buffers are left.
    [[nodiscard]] bool fn_bFill(int64_t offset, const uint8_t* data, size_t length,
                                int32_t pieceLength);

    // index * piece length + begin; false without a packet or a full index and begin.
    [[nodiscard]] bool fn_bGetOffset(int64_t& offset) const;
    // The bytes after index and begin; false without a packet or a full index and begin.
    [[nodiscard]] bool fn_bGetData(const uint8_t*& data, size_t& length) const;
    // The packet itself (no reference is added), or null.
    CBTVODPacket* fn_pGetPacket() const { return m_pPacket; }

private:
    CBTVODPieceMessage() = default;
    ~CBTVODPieceMessage();
    void fn_vDropPacket();

    std::atomic<int> m_nRefs{1};
    CBTVODPacket* m_pPacket = nullptr;
    int32_t m_nPieceLength = 0;
};
