// Hands framed media packets of any shape to a writable view of a channel window:
// the slot must hold exactly the bytes given, and parsing their frame head must not
// read past them (the sanitizers watch).
#include "CPlatformFactory.h"
#include "FramedMediaPacket.h"
#include "FuzzCheck.h"
#include "StreamPacketBufferWrapper.h"
#include "StreamPacketRing.h"

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = CPlatformFactory::fn_rGet().fn_bInitRuntime();
    check(started);
    static StreamPacketRing window;
    if (size < 1)
        return 0;
    StreamPacketBufferWrapper view(&window, false, nullptr);
    const uint32_t pos = data[0];
    view.SetInfo({0, 0, 0, 0, 0, 0});
    // A copy of exactly the input's size, so that a read past it is caught.
    const size_t length = size - 1;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[length ? length : 1]);
    std::memcpy(bytes.get(), data + 1, length);
    const bool stored = view.PutRaw(pos, bytes.get(), length);
    check(stored == (pos < StreamPacketBufferWrapper::PUT_AHEAD));
    if (stored) {
        StreamPacket slot;
        window.PeekSlot(pos, slot);
        check(slot.GetLength() == length);
        check(length == 0 || std::memcmp(slot.GetData(), bytes.get(), length) == 0);
        FramedMediaPacket frame = fn_cParseFramedMediaPacket(bytes.get(), length);
        check(slot.GetSeq() == frame.nLocation);
        check(slot.GetSendTime() == frame.nSendTime);
    }
    return 0;
}
