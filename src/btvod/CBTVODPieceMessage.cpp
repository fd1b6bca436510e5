/*
 * Manages the lifetime of one PIECE message and its single packet reference. Messages are created
 * without throwing and counted with atomic references. It also builds and parses the 8-byte header
 * that holds the piece index and begin, each as a big-endian 32-bit value.
 */
#include "CBTVODPieceMessage.h"

#include "ByteOrder.h"

#include <new>

CBTVODPieceMessage* CBTVODPieceMessage::fn_pCreate() {
    return new (std::nothrow) CBTVODPieceMessage();
}

CBTVODPieceMessage::~CBTVODPieceMessage() {
    fn_vDropPacket();
}

CBTVODPieceMessage* CBTVODPieceMessage::fn_pAddRef() {
    // Relaxed ordering is enough here, because the caller already holds a reference that keeps the
    // object alive.
    m_nRefs.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void CBTVODPieceMessage::fn_vRelease() {
    // acq_rel ordering makes every holder's earlier writes visible to the thread that deletes the
    // message.
    if (m_nRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void CBTVODPieceMessage::fn_vDropPacket() {
    if (m_pPacket)
        m_pPacket->fn_vRelease();
    m_pPacket = nullptr;
}

void CBTVODPieceMessage::fn_vAdoptPacket(CBTVODPacket* packet, int32_t pieceLength) {
    // The new packet gets its reference before the old one is dropped, so adopting the packet
    // already held never frees it in between.
    if (packet)
        packet->fn_pAddRef();
    fn_vDropPacket();
    m_pPacket = packet;
    m_nPieceLength = pieceLength;
}

bool CBTVODPieceMessage::fn_bFill(int64_t offset, const uint8_t* data, size_t length,
                                  int32_t pieceLength) {
    // The index must fit in 32 bits. For example, offset 20000 with piece length 16384 gives index
    // 1 and begin 3616.
    if (pieceLength <= 0 || offset < 0 || offset / pieceLength > UINT32_MAX ||
        (length > 0 && !data))
        return false;
    CBTVODPacket* packet = CBTVODPacket::fn_pCreate();
    if (!packet)
        return false;
    CByteBuffer* content = packet->fn_pContent();
    packet->fn_rCont().fn_vSetId(BTVOD_PACKET_PIECE);
    if (!content->fn_bReserve(PIECE_HEADER_SIZE + length) ||
        !content->fn_bAppendU32BE(static_cast<uint32_t>(offset / pieceLength)) ||
        !content->fn_bAppendU32BE(static_cast<uint32_t>(offset % pieceLength)) ||
        !content->fn_bAppendBytes(data, length)) {
        // On any append failure the new packet is released and the message keeps its previous
        // packet and piece length.
        packet->fn_vRelease();
        return false;
    }
    fn_vDropPacket();
    m_pPacket = packet;
    m_nPieceLength = pieceLength;
    return true;
}

bool CBTVODPieceMessage::fn_bGetOffset(int64_t& offset) const {
    const CByteBuffer* content = m_pPacket ? m_pPacket->fn_pContent() : nullptr;
    if (!content || content->fn_nLength() < PIECE_HEADER_SIZE)
        return false;
    const uint8_t* p = content->fn_pData();
    // This is the inverse of fn_bFill: index 1 and begin 3616 with piece length 16384 give back
    // offset 20000.
    offset = int64_t{fn_nReadU32BE(p)} * m_nPieceLength + fn_nReadU32BE(p + 4);
    return true;
}

bool CBTVODPieceMessage::fn_bGetData(const uint8_t*& data, size_t& length) const {
    const CByteBuffer* content = m_pPacket ? m_pPacket->fn_pContent() : nullptr;
    if (!content || content->fn_nLength() < PIECE_HEADER_SIZE)
        return false;
    data = content->fn_pData() + PIECE_HEADER_SIZE;
    length = content->fn_nLength() - PIECE_HEADER_SIZE;
    return true;
}
