/*
 * Extracts the kind and location number from a framed media packet, and for data frames the send
 * time. The head and payload are first copied into zero-filled local buffers, so every read stays
 * within them and bytes that did not arrive read as zero.
 */
#include "FramedMediaPacket.h"

#include "MemoryStream.h"
#include "StreamPacket.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {
constexpr uint16_t TAG_DATA = 0x4424;
constexpr uint16_t TAG_HEADER = 0x4824;
constexpr size_t FRAME_HEAD = 12;

size_t fieldSize(uint8_t type) {
    // Maps a 2-bit length type to a field size: types 0, 1 and 2 give that many bytes, and type 3
    // gives 4 bytes.
    return type == 3 ? 4 : type;
}

// The send time of the ASF data packet at the start of `payload`.
uint32_t sendTimeOf(MemoryStream& payload) {
    uint8_t errorCorrection = payload.ReadU8();
    if (errorCorrection & 0x10)
        return 0;
    payload.Skip(2);
    uint8_t lengthTypes = payload.ReadU8();
    payload.ReadU8();
    size_t skip = fieldSize((lengthTypes >> 1) & 3) + fieldSize((lengthTypes >> 3) & 3) +
                  fieldSize((lengthTypes >> 5) & 3);
    payload.Skip(skip);
    return payload.ReadU32();
}
} // namespace

FramedMediaPacket fn_cParseFramedMediaPacket(const uint8_t* bytes, size_t size) {
    std::array<uint8_t, FRAME_HEAD> head{};
    std::memcpy(head.data(), bytes, std::min(size, head.size()));
    MemoryStream headStream(head.data(), head.size(), true);
    uint16_t tag = headStream.ReadU16();
    uint16_t length = headStream.ReadU16();
    FramedMediaPacket packet;
    packet.nLocation = headStream.ReadU32();
    packet.nKind = tag == TAG_DATA     ? STREAM_PACKET_DATA
                   : tag == TAG_HEADER ? STREAM_PACKET_HEADER
                                       : STREAM_PACKET_STUB;
    if (packet.nKind != STREAM_PACKET_DATA)
        return packet;
    // The payload (length - 8 bytes) as far as it arrived and as far as the buffer holds.
    size_t claimed = length >= 8 ? length - 8u : 0;
    size_t present = size > FRAME_HEAD ? size - FRAME_HEAD : 0;
    // Example: a length of 1008 with 512 bytes supplied gives claimed 1000, present 500 and copied
    // 500.
    size_t copied = std::min({claimed, present, FRAMED_PARSE_BUFFER});
    std::array<uint8_t, FRAMED_PARSE_BUFFER> buffer{};
    if (copied > 0)
        std::memcpy(buffer.data(), bytes + FRAME_HEAD, copied);
    MemoryStream payload(buffer.data(), buffer.size(), true);
    packet.nSendTime = sendTimeOf(payload);
    return packet;
}
