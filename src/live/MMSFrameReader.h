// Cuts the next message off the bytes of a stream-server connection: a "$" frame
// (two-byte tag, 16-bit little-endian length n, n bytes), an HTTP request head or
// an HTTP response head (each up to and including its blank line).
#pragma once

#include <cstddef>
#include <cstdint>

enum MMSMessageKind : int32_t {
    // A request that does not ask for the stream itself.
    MMS_HEADER_REQUEST = 0,
    MMS_STREAM_REQUEST = 1,
    // Response heads with the content types "application/vnd.ms.wms-hdr.asfv1" and
    // "application/x-mms-framed".
    MMS_DESCRIBE_RESPONSE = 2,
    MMS_FRAMED_RESPONSE = 3,
    MMS_HEADER_FRAME = 4,
    MMS_DATA_FRAME = 5,
    MMS_END_FRAME = 6,
    MMS_CHANGE_FRAME = 7,
    MMS_META_FRAME = 8,
    MMS_PAD_FRAME = 9,
    // A response head with neither content type: taken and ignored.
    MMS_OTHER_RESPONSE = 10,
};

enum MMSReadStatus {
    MMS_READ_INCOMPLETE,
    MMS_READ_MESSAGE,
    // The bytes start neither a known frame nor an HTTP head.
    MMS_READ_UNKNOWN,
    // An HTTP head without its blank line within MMS_HEAD_MAX bytes.
    MMS_READ_OVERSIZED,
};

inline constexpr size_t MMS_HEAD_MAX = 16 * 1024;

struct MMSReadResult {
    MMSReadStatus eStatus = MMS_READ_INCOMPLETE;
    MMSMessageKind eKind = MMS_HEADER_REQUEST;
    // Bytes of the message, from the start of the data.
    size_t nLength = 0;
};

[[nodiscard]] MMSReadResult fn_cReadMMSMessage(const uint8_t* data, size_t size);
