// A view over one channel's packet window offered to a channel source: a writable
// view passes a source's writes into the window, a read-only one only reads.
#pragma once

#include "InterfaceForStream.h"
#include "StreamPacket.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Six words of stream information; words 5 and 6 (index 4 and 5) are the start and
// the count of the packets the view covers.
using StreamInfo = std::array<uint32_t, 6>;

class CIntfStreamPacketBuf {
public:
    virtual ~CIntfStreamPacketBuf() = default;
    virtual void SetInfo(const StreamInfo& info) = 0;
    virtual void GetInfo(StreamInfo& out) = 0;
    virtual bool PutRaw(uint32_t pos, const uint8_t* bytes, size_t len) = 0;
    virtual void PutPacket(InterfaceStreamPacket* packet) = 0;
    virtual bool GetPacket(uint32_t pos, InterfaceForStream& sink) = 0;
    virtual void Reset() = 0;
    virtual void StepBack64() = 0;
};
