// The peer wire format as pure functions over bytes: the 68-byte handshake, the
// length-prefixed frames that follow it, and the payloads of HAVE, BITFIELD,
// REQUEST, CANCEL and PIECE. Every length a peer sends is checked here before a
// connection acts on it.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t BTVOD_HANDSHAKE_SIZE = 68;
constexpr size_t BTVOD_PEER_ID_SIZE = 20;
constexpr size_t BTVOD_LENGTH_PREFIX_SIZE = 4;
// "\x13BitTorrent protocol": the first 20 bytes of every handshake.
extern const uint8_t BTVOD_PROTOCOL_HEADER[20];
// Our reserved bytes; those of a peer are ignored.
extern const uint8_t BTVOD_RESERVED_BYTES[8];
// The first 8 bytes of the peer ids of this system.
extern const char BTVOD_PEER_ID_PREFIX[9];

// The longest REQUEST served (standard clients ask for 16 KiB blocks).
constexpr uint32_t BTVOD_MAX_REQUEST_LENGTH = 131072;
// A PIECE carrying the longest request: id, index, begin and the data.
constexpr uint32_t BTVOD_MIN_MESSAGE_BOUND = BTVOD_MAX_REQUEST_LENGTH + 9;

// Bytes of a BITFIELD for that many pieces.
[[nodiscard]] uint32_t fn_nBitfieldBytes(uint32_t pieceCount);
// The longest message length L accepted from a peer of a task with that many
// pieces: max(BITFIELD length + 1, BTVOD_MIN_MESSAGE_BOUND).
[[nodiscard]] uint32_t fn_nMaxMessageLength(uint32_t pieceCount);

struct BTVODHandshake {
    uint8_t aInfoHash[20] = {};
    uint8_t aPeerId[20] = {};
};

// Writes our handshake (header, our reserved bytes, info-hash, peer id).
void fn_vBuildHandshake(const uint8_t infoHash[20], const uint8_t peerId[20],
                        uint8_t out[BTVOD_HANDSHAKE_SIZE]);
// Reads a peer's 68 bytes; false when they do not open with the protocol header.
[[nodiscard]] bool fn_bParseHandshake(const uint8_t bytes[BTVOD_HANDSHAKE_SIZE],
                                      BTVODHandshake& handshake);
[[nodiscard]] bool fn_bIsOurPeerId(const uint8_t peerId[20]);

// What the front of a receive buffer holds after the handshake.
enum class BTVODFrameCheck {
    FRAME_INCOMPLETE, // fewer than 4 bytes, or fewer than 4 + L
    FRAME_COMPLETE,   // a whole frame of length L
    FRAME_TOO_LONG,   // L above the bound: the peer is dropped
};
[[nodiscard]] BTVODFrameCheck fn_eCheckFrame(const uint8_t* data, size_t available,
                                             uint32_t maxLength, uint32_t& length);

// Index, begin and length of a REQUEST or CANCEL.
struct BTVODBlockRef {
    uint32_t nIndex = 0;
    uint32_t nBegin = 0;
    uint32_t nLength = 0;
};
// False when the payload holds fewer than 12 bytes.
[[nodiscard]] bool fn_bParseBlockRef(const uint8_t* payload, size_t length, BTVODBlockRef& block);

// The geometry of a task's data as the wire sees it.
struct BTVODTaskGeometry {
    int64_t nPieceLength = 0;
    uint32_t nPieceCount = 0;
    int64_t nTotalLength = 0;
};

enum class BTVODRequestCheck {
    REQUEST_OK,
    REQUEST_EMPTY,        // length 0
    REQUEST_TOO_LONG,     // above BTVOD_MAX_REQUEST_LENGTH
    REQUEST_OUTSIDE_TASK, // index, begin or end beyond the piece or the data
};
[[nodiscard]] BTVODRequestCheck fn_eCheckRequest(const BTVODBlockRef& block,
                                                 const BTVODTaskGeometry& task);
// The absolute byte offset of index and begin.
[[nodiscard]] int64_t fn_nBlockOffset(const BTVODTaskGeometry& task, uint32_t index,
                                      uint32_t begin);

// A PIECE payload: index and begin, then the data.
struct BTVODPieceRef {
    uint32_t nIndex = 0;
    uint32_t nBegin = 0;
    const uint8_t* pData = nullptr;
    size_t nLength = 0;
};
enum class BTVODPieceCheck {
    PIECE_OK,
    PIECE_SHORT,        // no data after index and begin
    PIECE_OUTSIDE_TASK, // data beyond its piece or the task
};
[[nodiscard]] BTVODPieceCheck fn_eParsePiece(const uint8_t* payload, size_t length,
                                             const BTVODTaskGeometry& task, BTVODPieceRef& piece);

// A HAVE's piece index; false when the payload holds fewer than 4 bytes.
[[nodiscard]] bool fn_bParseHave(const uint8_t* payload, size_t length, uint32_t& index);

// Clears the spare bits after the last piece of a BITFIELD (BEP 3).
void fn_vClearSpareBits(uint8_t* bytes, size_t length, uint32_t pieceCount);

// The VOD pieces (of `vodPieceSize` bytes on the grid of the task's data) that the
// data [offset, offset + length) covers whole, the task's short last piece included:
// first and count; count 0 when it covers none.
void fn_vWholeVodPieces(int64_t offset, size_t length, int64_t totalLength, int64_t vodPieceSize,
                        uint32_t& first, uint32_t& count);
