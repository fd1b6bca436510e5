/*
 * Encodes and decodes the length-framed messages of the distribution connections and the payload
 * of each message type, with every integer in big-endian order. fn_cReadDiveFrame checks the
 * buffered bytes and reports whether a whole frame is there. The fn_bRead functions then take that
 * frame's payload and fill plain structs, some of which point back into the payload rather than
 * copying it. The fn_bWrite functions append payloads to a CByteBuffer, and fn_bAppendDiveFrame
 * wraps a payload in its length and type. Addresses travel as fixed 64-byte zero-padded fields in
 * both directions.
 */
#include "DiveWire.h"

#include "ByteOrder.h"
#include "CByteBuffer.h"

#include <algorithm>
#include <cstring>

namespace {
// One peer list entry is a flag byte, three 32-bit values, a 64-bit value, the address field and a
// 16-bit port, 87 bytes in all. The offsets 1, 13, 21 and 85 used by fn_bReadPeerList follow from
// this order.
constexpr size_t PEER_ENTRY_SIZE = 1 + 3 * 4 + 8 + DIVE_ADDRESS_FIELD + 2;

// The text of a zero-padded field: up to its first zero byte.
std::string fn_sFieldText(const uint8_t* field, size_t size) {
    const auto* text = reinterpret_cast<const char*>(field);
    // strnlen stops at `size`, so a field with no zero byte yields all `size` bytes and never
    // reads beyond it.
    return std::string(text, strnlen(text, size));
}

bool fn_bWriteAddressField(CByteBuffer& out, const char* text, size_t length) {
    uint8_t field[DIVE_ADDRESS_FIELD] = {};
    // The field starts zeroed, so text shorter than it is padded with zeros. Text of 64 bytes or
    // more is cut to 64 and then carries no terminating zero, which fn_sFieldText tolerates on the
    // reading side.
    std::memcpy(field, text, std::min(length, sizeof(field)));
    return out.fn_bAppendBytes(field, sizeof(field));
}
} // namespace

DiveFrame fn_cReadDiveFrame(const uint8_t* data, size_t size) {
    DiveFrame frame;
    // With fewer than 4 bytes even the length is unknown, so the default status INCOMPLETE is
    // returned.
    if (size < 4)
        return frame;
    const uint32_t length = fn_nReadU32BE(data);
    if (length == 0 || length > DIVE_FRAME_MAX) {
        frame.eStatus = DIVE_FRAME_INVALID;
        return frame;
    }
    // size is at least 4 here, so the subtraction cannot wrap. Example: bytes 00 00 00 05 08 'D'
    // 'I' 'V' 'E' give length 5, type 8, payload length 4 and nTotal 9. With only 8 of those bytes
    // buffered, the frame stays INCOMPLETE.
    if (size - 4 < length)
        return frame;
    frame.eStatus = DIVE_FRAME_COMPLETE;
    frame.nType = data[4];
    frame.nPayloadLength = length - 1;
    frame.nTotal = size_t{length} + 4;
    return frame;
}

bool fn_bAppendDiveFrame(CByteBuffer& out, uint8_t type, const uint8_t* payload, size_t length) {
    // Rejecting length >= DIVE_FRAME_MAX keeps the written length field (payload plus the type
    // byte) at or below DIVE_FRAME_MAX, so every frame written here passes fn_cReadDiveFrame. An
    // empty payload writes a length field of 1 and the type byte alone.
    if (length >= DIVE_FRAME_MAX)
        return false;
    return out.fn_bAppendU32BE(static_cast<uint32_t>(length + 1)) && out.fn_bAppendU8(type) &&
           (length == 0 || out.fn_bAppendBytes(payload, length));
}

bool fn_bReadHello(const uint8_t* payload, size_t length, DiveHello& out) {
    if (length < DIVE_HELLO_SIZE)
        return false;
    // The layout is three 20-byte identifiers, then three counters, 72 bytes in all. Bytes past
    // DIVE_HELLO_SIZE are ignored.
    std::memcpy(out.aChannelId.data(), payload, DIVE_ID_SIZE);
    std::memcpy(out.aSecondId.data(), payload + DIVE_ID_SIZE, DIVE_ID_SIZE);
    std::memcpy(out.aThirdId.data(), payload + 2 * DIVE_ID_SIZE, DIVE_ID_SIZE);
    const uint8_t* counters = payload + 3 * DIVE_ID_SIZE;
    out.nBytesReceived = fn_nReadU32BE(counters);
    out.nBytesSent = fn_nReadU32BE(counters + 4);
    out.nMillisSinceStart = fn_nReadU32BE(counters + 8);
    return true;
}

bool fn_bReadData(const uint8_t* payload, size_t length, DiveData& out) {
    if (length < 8)
        return false;
    out.nSeq = fn_nReadU32BE(payload);
    out.nLengthField = fn_nReadU32BE(payload + 4);
    // pBytes points into the caller's payload, so it is valid only as long as that payload is.
    // Example: a 108-byte payload whose length field says 200 gives nBytes 100. A field of 50
    // gives nBytes 50, and the trailing bytes are ignored.
    out.pBytes = payload + 8;
    out.nBytes = static_cast<uint32_t>(std::min<size_t>(length - 8, out.nLengthField));
    return true;
}

bool fn_bReadRequest(const uint8_t* payload, size_t length, std::vector<uint32_t>& out) {
    if (length < 4 || length % 4 != 0)
        return false;
    // Example: a 12-byte payload yields three numbers. A 4000-byte payload holds 1000 numbers, but
    // only the first 640 are read.
    const size_t count = std::min(length / 4, DIVE_REQUEST_SERVED_MAX);
    out.clear();
    out.reserve(count);
    for (size_t i = 0; i < count; ++i)
        out.push_back(fn_nReadU32BE(payload + 4 * i));
    return true;
}

bool fn_bReadNotHave(const uint8_t* payload, size_t length, uint32_t& seq) {
    if (length < 4)
        return false;
    seq = fn_nReadU32BE(payload);
    return true;
}

bool fn_bReadRedirect(const uint8_t* payload, size_t length, DiveRedirect& out) {
    // The payload needs the whole 64-byte address field plus the 2-byte port that follows it.
    if (length < DIVE_ADDRESS_FIELD + 2)
        return false;
    out.sAddress = fn_sFieldText(payload, DIVE_ADDRESS_FIELD);
    out.usPort = fn_nReadU16BE(payload + DIVE_ADDRESS_FIELD);
    return true;
}

bool fn_bReadBufferMap(const uint8_t* payload, size_t length, BufferMap& out) {
    if (length < 8)
        return false;
    const uint32_t first = fn_nReadU32BE(payload);
    const uint32_t textLength = fn_nReadU32BE(payload + 4);
    // length is at least 8 here, so length - 8 cannot wrap. Bytes after the text are ignored.
    if (textLength > length - 8)
        return false;
    const std::string_view text(reinterpret_cast<const char*>(payload + 8), textLength);
    out = fn_cBufferMapFromText(first, text);
    return true;
}

bool fn_bReadHeader(const uint8_t* payload, size_t length, const uint8_t*& bytes,
                    uint32_t& headerLength) {
    if (length < 4)
        return false;
    headerLength = fn_nReadU32BE(payload);
    // headerLength is written before this check, so it holds the field even when false is
    // returned. bytes is set only on success.
    if (headerLength > length - 4)
        return false;
    bytes = payload + 4;
    return true;
}

bool fn_bReadPeerList(const uint8_t* payload, size_t length, std::vector<PeerRecord>& out) {
    if (length < 2)
        return false;
    const size_t announced = fn_nReadU16BE(payload);
    // The count is the smallest of the announced count, the whole entries present and
    // DIVE_PEER_LIST_MAX. Example: announced 10 with a 263-byte payload gives (263 - 2) / 87 = 3
    // entries. A trailing partial entry is never read.
    const size_t present = (length - 2) / PEER_ENTRY_SIZE;
    const size_t count = std::min({announced, present, DIVE_PEER_LIST_MAX});
    out.clear();
    const uint8_t* entry = payload + 2;
    for (size_t i = 0; i < count; ++i, entry += PEER_ENTRY_SIZE) {
        PeerRecord record;
        // Only the character '1' sets the flag; any other byte reads as 0. This matches the '1'
        // and '0' that fn_bWritePeerList writes.
        record.bOpenedHere = entry[0] == '1' ? 1 : 0;
        for (int v = 0; v < 3; ++v)
            record.aValues[v] = fn_nReadU32BE(entry + 1 + 4 * v);
        record.nValue64 = fn_nReadU64BE(entry + 13);
        // All 64 bytes of the field are copied as sent, zero padding included.
        std::memcpy(record.szAddress, entry + 21, DIVE_ADDRESS_FIELD);
        record.usPort = fn_nReadU16BE(entry + 21 + DIVE_ADDRESS_FIELD);
        out.push_back(record);
    }
    return true;
}

bool fn_bWriteHello(CByteBuffer& out, const DiveHello& hello) {
    return out.fn_bAppendBytes(hello.aChannelId.data(), DIVE_ID_SIZE) &&
           out.fn_bAppendBytes(hello.aSecondId.data(), DIVE_ID_SIZE) &&
           out.fn_bAppendBytes(hello.aThirdId.data(), DIVE_ID_SIZE) &&
           out.fn_bAppendU32BE(hello.nBytesReceived) && out.fn_bAppendU32BE(hello.nBytesSent) &&
           out.fn_bAppendU32BE(hello.nMillisSinceStart);
}

bool fn_bWriteRequest(CByteBuffer& out, const std::vector<uint32_t>& seqs) {
    for (uint32_t seq : seqs) {
        if (!out.fn_bAppendU32BE(seq))
            return false;
    }
    return true;
}

bool fn_bWriteNotHave(CByteBuffer& out, uint32_t seq) {
    return out.fn_bAppendU32BE(seq);
}

bool fn_bWriteRedirect(CByteBuffer& out, const std::string& address, uint16_t port) {
    return fn_bWriteAddressField(out, address.data(), address.size()) && out.fn_bAppendU16BE(port);
}

bool fn_bWriteBufferMap(CByteBuffer& out, const BufferMap& map) {
    if (!out.fn_bAppendU32BE(map.nFirst))
        return false;
    if (!map.bBuilt)
        return out.fn_bAppendU32BE(0);
    const std::string text = fn_sBufferMapText(map);
    return out.fn_bAppendU32BE(static_cast<uint32_t>(text.size())) &&
           out.fn_bAppendBytes(text.data(), text.size());
}

bool fn_bWriteHeader(CByteBuffer& out, const uint8_t* bytes, uint32_t length) {
    return out.fn_bAppendU32BE(length) && (length == 0 || out.fn_bAppendBytes(bytes, length));
}

bool fn_bWritePeerList(CByteBuffer& out, const std::vector<PeerRecord>& peers) {
    // The count field is 16 bits, so at most 65535 entries are written and any beyond that are
    // left out.
    const size_t count = std::min<size_t>(peers.size(), UINT16_MAX);
    if (!out.fn_bAppendU16BE(static_cast<uint16_t>(count)))
        return false;
    for (size_t i = 0; i < count; ++i) {
        const PeerRecord& peer = peers[i];
        bool written = out.fn_bAppendU8(peer.bOpenedHere ? '1' : '0');
        for (uint32_t value : peer.aValues)
            written = written && out.fn_bAppendU32BE(value);
        written = written && out.fn_bAppendU64BE(peer.nValue64) &&
                  fn_bWriteAddressField(out, peer.szAddress, sizeof(peer.szAddress)) &&
                  out.fn_bAppendU16BE(peer.usPort);
        // On failure, the entries already appended remain in `out`; this function does not remove
        // them.
        if (!written)
            return false;
    }
    return true;
}
