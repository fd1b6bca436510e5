// Feeds a byte stream from the program server, in pieces whose sizes come from the
// input, to the program client connection's frame decoder, and checks every frame
// it cuts against a one-piece reading of the stream; torrent requests are read too.
// An input whose first byte is odd is the stream itself; otherwise it describes
// frames (type, payload size, payload), so that generated inputs make whole frames.
#include "CByteBuffer.h"
#include "CPlatformFactory.h"
#include "CProgClientConnection.h"
#include "CTrackerPacketCont.h"
#include "FuzzCheck.h"
#include "NetBuffers.h"
#include "ProgClientLimits.h"
#include "ProgServerFrames.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

struct Frame {
    uint8_t type;
    std::string payload;
};

std::string framedStream(const uint8_t* data, size_t size) {
    std::string stream;
    size_t at = 0;
    while (size - at >= 2) {
        const uint8_t type =
            data[at] % 4 == 0 ? static_cast<uint8_t>(PROG_MSG_TORRENT_REQUEST) : data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const uint32_t frameLength = static_cast<uint32_t>(length + 1);
        stream += static_cast<char>(frameLength >> 24);
        stream += static_cast<char>(frameLength >> 16);
        stream += static_cast<char>(frameLength >> 8);
        stream += static_cast<char>(frameLength);
        stream += static_cast<char>(type);
        stream.append(reinterpret_cast<const char*>(data + at + 2), length);
        at += 2 + length;
    }
    return stream;
}

// The frames of the whole stream, up to the first incomplete or refused one.
std::vector<Frame> framesOf(const uint8_t* data, size_t size, bool& refused) {
    std::vector<Frame> frames;
    refused = false;
    size_t at = 0;
    for (;;) {
        if (size - at < 4)
            return frames;
        const size_t length = size_t{data[at]} << 24 | size_t{data[at + 1]} << 16 |
                              size_t{data[at + 2]} << 8 | data[at + 3];
        if (length == 0 || length > PROG_FRAME_MAX) {
            refused = true;
            return frames;
        }
        if (size - at - 4 < length)
            return frames;
        frames.push_back(
            {data[at + 4], std::string(reinterpret_cast<const char*>(data + at + 5), length - 1)});
        at += 4 + length;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        if (!CPlatformFactory::fn_rGet().fn_bInitRuntime())
            return false;
        fn_vCreateNetBuffers();
        // The decoder's refusal lines are of no interest here.
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    check(ready);
    if (size < 2)
        return 0;
    const uint8_t step = data[1] | 1;
    const std::string built = data[0] % 2 ? std::string() : framedStream(data + 2, size - 2);
    const uint8_t* stream = data[0] % 2 ? data + 2 : reinterpret_cast<const uint8_t*>(built.data());
    const size_t length = data[0] % 2 ? size - 2 : built.size();
    bool refused = false;
    const std::vector<Frame> expected = framesOf(stream, length, refused);

    CProgClientConnection connection(nullptr);
    CByteBuffer buffer;
    std::vector<Frame> decoded;
    // A refused frame empties the buffer and ends the connection: nothing more is read.
    bool ended = false;
    for (size_t at = 0, piece = 0; at < length && !ended; ++piece) {
        const size_t n = std::min<size_t>(1 + (step * (piece + 1)) % 13, length - at);
        buffer.fn_bAppendBytes(stream + at, n);
        at += n;
        for (;;) {
            const size_t before = buffer.fn_nLength();
            CIntfPacket* packet = connection.fn_pDecodePacket(&buffer);
            if (!packet) {
                ended = before > 0 && buffer.fn_nLength() == 0;
                break;
            }
            auto* message = static_cast<CTrackerPacket*>(packet);
            const CByteBuffer* content = message->fn_pContent();
            decoded.push_back({static_cast<uint8_t>(message->fn_rCont().m_nKind),
                               std::string(reinterpret_cast<const char*>(content->fn_pData()),
                                           content->fn_nLength())});
            if (message->fn_rCont().m_nKind == PROG_MSG_TORRENT_REQUEST) {
                const std::vector<ProgramId> ids =
                    fn_vReadTorrentRequest(content->fn_pData(), content->fn_nLength());
                check(ids.size() <= content->fn_nLength() / 20);
                check(std::set<ProgramId>(ids.begin(), ids.end()).size() == ids.size());
            }
            packet->fn_vRelease();
        }
    }
    check(ended == refused);
    check(decoded.size() == expected.size());
    for (size_t i = 0; i < decoded.size(); ++i)
        check(decoded[i].type == expected[i].type && decoded[i].payload == expected[i].payload);
    return 0;
}
