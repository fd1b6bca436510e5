// The view a channel source holds over its channel's window: read-only on a source
// node (its information recomputed from the window on each read), writable on a
// viewer (writes pass into the window).
#pragma once

#include "CIntfStreamPacketBuf.h"

class LiveChannel;
class StreamPacketRing;

class StreamPacketBufferWrapper final : public CIntfStreamPacketBuf {
public:
    // Packets a raw write may lie beyond the covered ones.
    static constexpr uint32_t PUT_AHEAD = 128;

    StreamPacketBufferWrapper(StreamPacketRing* window, bool readOnly, LiveChannel* channel)
        : m_pWindow(window), m_bReadOnly(readOnly), m_pChannel(channel) {}

    void SetInfo(const StreamInfo& info) override;
    void GetInfo(StreamInfo& out) override;
    // Stores a framed media packet in slot pos mod 512 when start + count <= pos <
    // start + count + 128, taking its number and send time from its frame head.
    bool PutRaw(uint32_t pos, const uint8_t* bytes, size_t len) override;
    // Inserts a StreamPacket as a data packet; anything else is ignored.
    void PutPacket(InterfaceStreamPacket* packet) override;
    // Writes the payload of slot pos mod 512 to the sink when start <= pos < start +
    // count; a stub is reported and not written.
    bool GetPacket(uint32_t pos, InterfaceForStream& sink) override;
    void Reset() override;
    // Steps the window's head back 64 times with a one-byte filler packet.
    void StepBack64() override;

    bool IsReadOnly() const { return m_bReadOnly; }
    LiveChannel* GetChannel() const { return m_pChannel; }

private:
    void fn_vRefreshFromWindow();

    StreamPacketRing* m_pWindow;
    StreamInfo m_aInfo{};
    bool m_bReadOnly;
    LiveChannel* m_pChannel;
};
