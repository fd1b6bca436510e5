// The framing and the payloads of the live distribution connections: a 32-bit
// big-endian length (type byte plus payload), a type byte, the payload. Every reader
// here takes the bytes of one message and never looks past them; a length field
// larger than what follows is either cut to what is there or rejects the message.
#pragma once

#include "BufferMap.h"
#include "PeerRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CByteBuffer;

enum DiveMessageType : uint8_t {
    DIVE_CHOKE = 0,
    DIVE_UNCHOKE = 1,
    DIVE_REFUSE = 2,
    DIVE_REDIRECT = 3,
    DIVE_BUFFER_MAP = 4,
    DIVE_REQUEST = 5,
    DIVE_DATA = 6,
    DIVE_NOT_HAVE = 7,
    DIVE_HANDSHAKE = 8,
    DIVE_HELLO = 9,
    DIVE_HEADER_REQUEST = 10,
    DIVE_HEADER = 11,
    DIVE_PEER_LIST_REQUEST = 14,
    DIVE_PEER_LIST = 15,
};

// A length field above this closes the connection: no message of ours comes near it.
inline constexpr uint32_t DIVE_FRAME_MAX = 1024 * 1024;
// The opening message of a distribution connection: length 5, type 8, "DIVE".
inline constexpr size_t DIVE_HANDSHAKE_SIZE = 9;
inline constexpr std::string_view DIVE_HANDSHAKE_TEXT = "DIVE";
// Sequence numbers a single Request is served for; the rest of a longer list is
// dropped, since no node holds more than its two windows (512 + 128 packets).
inline constexpr size_t DIVE_REQUEST_SERVED_MAX = 640;
// Entries of a received peer list that are read; the rest are dropped.
inline constexpr size_t DIVE_PEER_LIST_MAX = 200;
inline constexpr size_t DIVE_ID_SIZE = 20;
inline constexpr size_t DIVE_ADDRESS_FIELD = 64;

enum DiveFrameStatus {
    // Fewer bytes than the frame needs are buffered.
    DIVE_FRAME_INCOMPLETE,
    DIVE_FRAME_COMPLETE,
    // A length of 0 (no type byte) or above DIVE_FRAME_MAX.
    DIVE_FRAME_INVALID,
};

struct DiveFrame {
    DiveFrameStatus eStatus = DIVE_FRAME_INCOMPLETE;
    uint8_t nType = 0;
    // Where the payload starts (always 5) and how long it is.
    size_t nPayloadOffset = 5;
    size_t nPayloadLength = 0;
    // The whole frame: 4 + the length field.
    size_t nTotal = 0;
};

[[nodiscard]] DiveFrame fn_cReadDiveFrame(const uint8_t* data, size_t size);
// Appends length, type and payload.
[[nodiscard]] bool fn_bAppendDiveFrame(CByteBuffer& out, uint8_t type, const uint8_t* payload,
                                       size_t length);

struct DiveHello {
    std::array<uint8_t, DIVE_ID_SIZE> aChannelId{};
    std::array<uint8_t, DIVE_ID_SIZE> aSecondId{};
    std::array<uint8_t, DIVE_ID_SIZE> aThirdId{};
    uint32_t nBytesReceived = 0;
    uint32_t nBytesSent = 0;
    uint32_t nMillisSinceStart = 0;
};
inline constexpr size_t DIVE_HELLO_SIZE = 3 * DIVE_ID_SIZE + 12;

struct DiveData {
    uint32_t nSeq = 0;
    // The length field as sent, and the bytes present (never more than the field).
    uint32_t nLengthField = 0;
    const uint8_t* pBytes = nullptr;
    uint32_t nBytes = 0;
};

struct DiveRedirect {
    std::string sAddress;
    uint16_t usPort = 0;
};

// Readers: false when the payload cannot hold what the message needs.
[[nodiscard]] bool fn_bReadHello(const uint8_t* payload, size_t length, DiveHello& out);
// Payloads of 3 bytes or fewer are ignored by the receiver; 4 to 7 bytes hold no
// length field and are refused here as well.
[[nodiscard]] bool fn_bReadData(const uint8_t* payload, size_t length, DiveData& out);
// False for a payload shorter than 4 bytes or not a multiple of 4; at most
// DIVE_REQUEST_SERVED_MAX numbers are read.
[[nodiscard]] bool fn_bReadRequest(const uint8_t* payload, size_t length,
                                   std::vector<uint32_t>& out);
[[nodiscard]] bool fn_bReadNotHave(const uint8_t* payload, size_t length, uint32_t& seq);
[[nodiscard]] bool fn_bReadRedirect(const uint8_t* payload, size_t length, DiveRedirect& out);
// The text length must lie within the payload.
[[nodiscard]] bool fn_bReadBufferMap(const uint8_t* payload, size_t length, BufferMap& out);
// The header length must lie within the payload; `bytes` points into it.
[[nodiscard]] bool fn_bReadHeader(const uint8_t* payload, size_t length, const uint8_t*& bytes,
                                  uint32_t& headerLength);
// Reads the entries that are whole within the payload, at most DIVE_PEER_LIST_MAX.
[[nodiscard]] bool fn_bReadPeerList(const uint8_t* payload, size_t length,
                                    std::vector<PeerRecord>& out);

// Payload writers.
[[nodiscard]] bool fn_bWriteHello(CByteBuffer& out, const DiveHello& hello);
[[nodiscard]] bool fn_bWriteRequest(CByteBuffer& out, const std::vector<uint32_t>& seqs);
[[nodiscard]] bool fn_bWriteNotHave(CByteBuffer& out, uint32_t seq);
[[nodiscard]] bool fn_bWriteRedirect(CByteBuffer& out, const std::string& address, uint16_t port);
// A built map as 512 characters; a map not built yet as text length 0.
[[nodiscard]] bool fn_bWriteBufferMap(CByteBuffer& out, const BufferMap& map);
[[nodiscard]] bool fn_bWriteHeader(CByteBuffer& out, const uint8_t* bytes, uint32_t length);
[[nodiscard]] bool fn_bWritePeerList(CByteBuffer& out, const std::vector<PeerRecord>& peers);
