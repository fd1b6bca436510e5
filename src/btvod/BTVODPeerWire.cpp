/*
 * Encodes and checks the peer wire format: the 68-byte handshake, length-prefixed frames, and the
 * request, piece and have payloads, whose numbers are read big-endian. Each parser first checks
 * the payload length against fixed sizes, then checks indexes and offsets against the task
 * geometry using 64-bit sums, so 32-bit fields cannot wrap. fn_vClearSpareBits zeroes the bitfield
 * bits past the piece count. fn_vWholeVodPieces maps a received byte range to the VOD pieces it
 * covers completely.
 */
#include "BTVODPeerWire.h"

#include "ByteOrder.h"

#include <algorithm>
#include <cstring>

const uint8_t BTVOD_PROTOCOL_HEADER[20] = {19,  'B', 'i', 't', 'T', 'o', 'r', 'r', 'e', 'n',
                                           't', ' ', 'p', 'r', 'o', 't', 'o', 'c', 'o', 'l'};
const uint8_t BTVOD_RESERVED_BYTES[8] = {0x65, 0x78, 0, 0, 0, 0, 0, 0};
const char BTVOD_PEER_ID_PREFIX[9] = "-TARN01-";

uint32_t fn_nBitfieldBytes(uint32_t pieceCount) {
    // The sum is done in 64 bits so a count near UINT32_MAX does not wrap. Example: 10 pieces need
    // 2 bytes.
    return static_cast<uint32_t>((uint64_t{pieceCount} + 7) / 8);
}

uint32_t fn_nMaxMessageLength(uint32_t pieceCount) {
    // The bitfield plus one byte for the message id, but never below BTVOD_MIN_MESSAGE_BOUND.
    return std::max(fn_nBitfieldBytes(pieceCount) + 1, BTVOD_MIN_MESSAGE_BOUND);
}

void fn_vBuildHandshake(const uint8_t infoHash[20], const uint8_t peerId[20],
                        uint8_t out[BTVOD_HANDSHAKE_SIZE]) {
    std::memcpy(out, BTVOD_PROTOCOL_HEADER, 20);
    std::memcpy(out + 20, BTVOD_RESERVED_BYTES, 8);
    std::memcpy(out + 28, infoHash, 20);
    std::memcpy(out + 48, peerId, 20);
}

bool fn_bParseHandshake(const uint8_t bytes[BTVOD_HANDSHAKE_SIZE], BTVODHandshake& handshake) {
    // Only the header is compared; the reserved bytes are not checked.
    if (std::memcmp(bytes, BTVOD_PROTOCOL_HEADER, 20) != 0)
        return false;
    std::memcpy(handshake.aInfoHash, bytes + 28, 20);
    std::memcpy(handshake.aPeerId, bytes + 48, 20);
    return true;
}

bool fn_bIsOurPeerId(const uint8_t peerId[20]) {
    return std::memcmp(peerId, BTVOD_PEER_ID_PREFIX, 8) == 0;
}

BTVODFrameCheck fn_eCheckFrame(const uint8_t* data, size_t available, uint32_t maxLength,
                               uint32_t& length) {
    if (available < BTVOD_LENGTH_PREFIX_SIZE)
        return BTVODFrameCheck::FRAME_INCOMPLETE;
    length = fn_nReadU32BE(data);
    // The length is checked against the limit before anything waits for it, so an oversized prefix
    // is rejected without buffering its body.
    if (length > maxLength)
        return BTVODFrameCheck::FRAME_TOO_LONG;
    // `available` is at least 4 at this point, so the subtraction cannot underflow.
    if (available - BTVOD_LENGTH_PREFIX_SIZE < length)
        return BTVODFrameCheck::FRAME_INCOMPLETE;
    return BTVODFrameCheck::FRAME_COMPLETE;
}

bool fn_bParseBlockRef(const uint8_t* payload, size_t length, BTVODBlockRef& block) {
    if (length < 12)
        return false;
    block.nIndex = fn_nReadU32BE(payload);
    block.nBegin = fn_nReadU32BE(payload + 4);
    block.nLength = fn_nReadU32BE(payload + 8);
    return true;
}

int64_t fn_nBlockOffset(const BTVODTaskGeometry& task, uint32_t index, uint32_t begin) {
    return int64_t{index} * task.nPieceLength + int64_t{begin};
}

BTVODRequestCheck fn_eCheckRequest(const BTVODBlockRef& block, const BTVODTaskGeometry& task) {
    if (block.nLength == 0)
        return BTVODRequestCheck::REQUEST_EMPTY;
    if (block.nLength > BTVOD_MAX_REQUEST_LENGTH)
        return BTVODRequestCheck::REQUEST_TOO_LONG;
    // The 64-bit sums keep begin + length and the absolute end from wrapping; the last check
    // rejects a block that runs past the shorter final piece.
    if (block.nIndex >= task.nPieceCount || block.nBegin >= task.nPieceLength ||
        int64_t{block.nBegin} + block.nLength > task.nPieceLength ||
        fn_nBlockOffset(task, block.nIndex, block.nBegin) + block.nLength > task.nTotalLength)
        return BTVODRequestCheck::REQUEST_OUTSIDE_TASK;
    return BTVODRequestCheck::REQUEST_OK;
}

BTVODPieceCheck fn_eParsePiece(const uint8_t* payload, size_t length, const BTVODTaskGeometry& task,
                               BTVODPieceRef& piece) {
    // Eight bytes hold only the index and the begin offset, so a payload of that size or less
    // carries no data.
    if (length <= 8)
        return BTVODPieceCheck::PIECE_SHORT;
    piece.nIndex = fn_nReadU32BE(payload);
    piece.nBegin = fn_nReadU32BE(payload + 4);
    piece.pData = payload + 8;
    piece.nLength = length - 8;
    const int64_t end = int64_t{piece.nBegin} + static_cast<int64_t>(piece.nLength);
    if (piece.nIndex >= task.nPieceCount || end > task.nPieceLength ||
        fn_nBlockOffset(task, piece.nIndex, piece.nBegin) + static_cast<int64_t>(piece.nLength) >
            task.nTotalLength)
        return BTVODPieceCheck::PIECE_OUTSIDE_TASK;
    return BTVODPieceCheck::PIECE_OK;
}

bool fn_bParseHave(const uint8_t* payload, size_t length, uint32_t& index) {
    if (length < 4)
        return false;
    index = fn_nReadU32BE(payload);
    return true;
}

void fn_vClearSpareBits(uint8_t* bytes, size_t length, uint32_t pieceCount) {
    const size_t needed = fn_nBitfieldBytes(pieceCount);
    if (length == 0)
        return;
    for (size_t i = needed; i < length; ++i)
        bytes[i] = 0;
    if (needed == 0 || needed > length || pieceCount % 8 == 0)
        return;
    // Example: 10 pieces give needed = 2 and 10 % 8 = 2; 0xFF00 >> 2 is 0x3FC0, and as a byte that
    // is 0xC0, which keeps the two valid high bits of the last byte.
    bytes[needed - 1] &= static_cast<uint8_t>(0xFF00u >> (pieceCount % 8));
}

void fn_vWholeVodPieces(int64_t offset, size_t length, int64_t totalLength, int64_t vodPieceSize,
                        uint32_t& first, uint32_t& count) {
    first = 0;
    count = 0;
    if (offset < 0 || vodPieceSize <= 0 || offset >= totalLength)
        return;
    const int64_t end = std::min<int64_t>(offset + static_cast<int64_t>(length), totalLength);
    // The start is rounded up to the first piece boundary at or after `offset`. Example: offset
    // 100, length 1000, piece size 256 gives end 1100, start 1 and stop 4, so pieces 1 to 3.
    const int64_t start = (offset + vodPieceSize - 1) / vodPieceSize;
    int64_t stop = end / vodPieceSize; // pieces wholly below `end`
    // Example: total 1000 with piece size 256, read from offset 0: stop is 3, and the partial last
    // piece makes it 4.
    if (end == totalLength && end % vodPieceSize != 0)
        ++stop; // the task's short last piece
    if (stop <= start)
        return;
    first = static_cast<uint32_t>(start);
    count = static_cast<uint32_t>(stop - start);
}
