// The head of one framed media packet as the stream framing carries it: a 16-bit
// tag read little-endian ("$D" 0x4424 data, "$H" 0x4824 header), a 16-bit length
// of the bytes after it, a 32-bit location number and two 16-bit words, then the
// payload; for a data frame the send time comes from the ASF data packet inside.
#pragma once

#include <cstddef>
#include <cstdint>

struct FramedMediaPacket {
    int32_t nKind = 0;
    uint32_t nLocation = 0;
    uint32_t nSendTime = 0;
};

// The parse buffer of the payload: a longer payload is parsed only as far as this.
inline constexpr size_t FRAMED_PARSE_BUFFER = 8192;

// Reads the frame head and the send time from `bytes`. Missing bytes read as zero;
// nothing is read past `size`.
FramedMediaPacket fn_cParseFramedMediaPacket(const uint8_t* bytes, size_t size);
