/*
 * Adapts a channel's packet ring to the stream-buffer interface, where element 4 of the info is
 * the first covered number and element 5 the count. A read-only view rebuilds both from the ring
 * before each read. A writable view keeps what SetInfo gave it and passes every store on to the
 * ring.
 */
#include "StreamPacketBufferWrapper.h"

#include "FramedMediaPacket.h"
#include "StreamPacketRing.h"

#include <cstdio>
#include <limits>

void StreamPacketBufferWrapper::SetInfo(const StreamInfo& info) {
    if (!m_bReadOnly)
        m_aInfo = info;
}

void StreamPacketBufferWrapper::fn_vRefreshFromWindow() {
    uint32_t first = m_pWindow->GetFirst();
    // The count is last minus first, so the range read back is first <= pos < last.
    m_aInfo = {0, 0, 0, 0, first, m_pWindow->GetLast() - first};
}

void StreamPacketBufferWrapper::GetInfo(StreamInfo& out) {
    if (m_bReadOnly)
        fn_vRefreshFromWindow();
    out = m_aInfo;
}

bool StreamPacketBufferWrapper::PutRaw(uint32_t pos, const uint8_t* bytes, size_t len) {
    if (m_bReadOnly || !bytes || len > std::numeric_limits<uint32_t>::max())
        return false;
    uint32_t end = m_aInfo[4] + m_aInfo[5];
    // The check uses an unsigned difference. With start 1000 and count 100, end is 1100, so pos
    // 1100 ... 1227 pass, while pos 1099 wraps to a huge value and fails.
    if (pos - end >= PUT_AHEAD)
        return false;
    FramedMediaPacket frame = fn_cParseFramedMediaPacket(bytes, len);
    m_pWindow->StoreRaw(pos, bytes, static_cast<uint32_t>(len), frame.nLocation, frame.nSendTime);
    return true;
}

void StreamPacketBufferWrapper::PutPacket(InterfaceStreamPacket* packet) {
    auto* stream = dynamic_cast<StreamPacket*>(packet);
    if (m_bReadOnly || !stream)
        return;
    // The kind is set on the caller's own packet before insertion, and the insert's result is not
    // passed back.
    stream->SetKind(STREAM_PACKET_DATA);
    (void)m_pWindow->Insert(*stream, true);
}

bool StreamPacketBufferWrapper::GetPacket(uint32_t pos, InterfaceForStream& sink) {
    if (m_bReadOnly)
        fn_vRefreshFromWindow();
    uint32_t start = m_aInfo[4];
    uint32_t count = m_aInfo[5];
    if (pos - start >= count)
        return false;
    StreamPacket slot;
    m_pWindow->PeekSlot(pos, slot);
    if (slot.GetKind() == STREAM_PACKET_STUB) {
        std::printf("Get a STUB nPos: %d, start: %u, end: %u\a\a\n", static_cast<int>(pos), start,
                    start + count);
        return false;
    }
    if (slot.GetData())
        sink.Write(slot.GetData(), slot.GetLength());
    return true;
}

void StreamPacketBufferWrapper::Reset() {
    m_pWindow->Reset();
}

void StreamPacketBufferWrapper::StepBack64() {
    StreamPacket filler;
    const uint8_t zero = 0;
    filler.SetPayload(&zero, 1);
    for (int i = 0; i < 64; ++i)
        m_pWindow->StepBack(filler, true);
}
