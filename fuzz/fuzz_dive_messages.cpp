// Cuts distribution messages off the input as a connection does and reads each with
// the reader of its type; every reader must stay within the message, and what it
// returns must respect the bounds the connection relies on.
#include "DiveWire.h"
#include "FuzzCheck.h"

#include <cstdint>
#include <vector>

namespace {
// Runs the reader for one message type over just its payload; types without a reader are skipped.
void readPayload(uint8_t type, const uint8_t* payload, size_t length) {
    switch (type) {
    case DIVE_HELLO: {
        DiveHello hello;
        // Reading a hello must succeed exactly when the payload has at least DIVE_HELLO_SIZE
        // bytes.
        check(fn_bReadHello(payload, length, hello) == (length >= DIVE_HELLO_SIZE));
        break;
    }
    case DIVE_DATA: {
        DiveData data;
        if (fn_bReadData(payload, length, data)) {
            // The data bytes may be fewer than the length field claims, but they must end inside
            // the payload.
            check(data.nBytes <= data.nLengthField);
            check(data.pBytes + data.nBytes <= payload + length);
        }
        break;
    }
    case DIVE_REQUEST: {
        std::vector<uint32_t> seqs;
        if (fn_bReadRequest(payload, length, seqs))
            check(!seqs.empty() && seqs.size() <= DIVE_REQUEST_SERVED_MAX);
        break;
    }
    case DIVE_NOT_HAVE: {
        uint32_t seq = 0;
        (void)fn_bReadNotHave(payload, length, seq);
        break;
    }
    case DIVE_REDIRECT: {
        DiveRedirect redirect;
        if (fn_bReadRedirect(payload, length, redirect))
            check(redirect.sAddress.size() <= DIVE_ADDRESS_FIELD);
        break;
    }
    case DIVE_BUFFER_MAP: {
        BufferMap map;
        if (fn_bReadBufferMap(payload, length, map))
            check(fn_sBufferMapText(map).size() == BufferMap::BITS);
        break;
    }
    case DIVE_HEADER: {
        const uint8_t* bytes = nullptr;
        uint32_t headerLength = 0;
        if (fn_bReadHeader(payload, length, bytes, headerLength))
            check(bytes + headerLength <= payload + length);
        break;
    }
    case DIVE_PEER_LIST: {
        std::vector<PeerRecord> peers;
        if (fn_bReadPeerList(payload, length, peers))
            check(peers.size() <= DIVE_PEER_LIST_MAX);
        break;
    }
    default:
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at < size) {
        const DiveFrame frame = fn_cReadDiveFrame(data + at, size - at);
        // The first frame that is not complete ends the walk, leaving any trailing bytes unread.
        if (frame.eStatus != DIVE_FRAME_COMPLETE)
            break;
        // A frame is at least 5 bytes and fits in what remains, which also guarantees that the
        // loop advances.
        check(frame.nTotal <= size - at && frame.nTotal >= 5);
        check(frame.nTotal <= size_t{DIVE_FRAME_MAX} + 4);
        // The payload is located from the frame's own offset and length, not from a fixed header
        // size.
        readPayload(frame.nType, data + at + frame.nPayloadOffset, frame.nPayloadLength);
        at += frame.nTotal;
    }
    return 0;
}
