// One packet of a live channel: a kind, a sequence number, a send time and an
// owned payload. The payload array is reused by later copies into the same packet
// and regrown only when a longer payload arrives, so a steady stream of equal
// packets copies without allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

enum StreamPacketKind : int32_t {
    STREAM_PACKET_FILLER = 0,
    STREAM_PACKET_HEADER = 1,
    STREAM_PACKET_DATA = 2,
    // A frame that is neither header nor data, or a packet that never arrived.
    STREAM_PACKET_STUB = 32,
};

class InterfaceStreamPacket {
public:
    // Never beyond the payload array: a longer length is cut to the array's size.
    virtual void SetLength(uint32_t length) = 0;
    virtual uint32_t GetLength() const = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual int32_t GetKind() const = 0;
    virtual void SetKind(int32_t kind) = 0;

protected:
    ~InterfaceStreamPacket() = default;
};

class StreamPacket final : public InterfaceStreamPacket {
public:
    StreamPacket() = default;
    StreamPacket(const StreamPacket& other) { *this = other; }
    StreamPacket& operator=(const StreamPacket& other);

    void SetLength(uint32_t length) override;
    uint32_t GetLength() const override { return m_nLength; }
    const uint8_t* GetData() const override { return m_pData.get(); }
    int32_t GetKind() const override { return m_nKind; }
    void SetKind(int32_t kind) override { m_nKind = kind; }

    uint32_t GetSeq() const { return m_nSeq; }
    void SetSeq(uint32_t seq) { m_nSeq = seq; }
    uint32_t GetSendTime() const { return m_nSendTime; }
    void SetSendTime(uint32_t ms) { m_nSendTime = ms; }

    // Copies `length` bytes in as the payload (growing the array when needed) and
    // sets the length.
    void SetPayload(const uint8_t* bytes, uint32_t length);

private:
    void fn_vEnsureCapacity(uint32_t length);

    int32_t m_nKind = STREAM_PACKET_FILLER;
    uint32_t m_nSeq = 0;
    uint32_t m_nLength = 0;
    uint32_t m_nSendTime = 0;
    std::unique_ptr<uint8_t[]> m_pData;
    uint32_t m_nCapacity = 0;
};
