/*
 * Unit tests for the BTVOD peer-wire helpers. They cover building and parsing the handshake,
 * recognising our peer ids, and cutting length-prefixed frames from a receive buffer under a
 * length bound. They also check REQUEST, HAVE and PIECE payloads against a task's piece geometry.
 * Each helper is called directly with hand-built big-endian buffers, so no connection or shared
 * state is involved. Case tables probe exact limits, one past them, and values near 2^32, where
 * 32-bit index, begin and length sums would wrap.
 */
#include "BTVODPeerWire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// Encodes v most significant byte first, the byte order every integer field in these payloads is
// built with.
std::vector<uint8_t> be32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// Joins the parts in order into one buffer, so a payload can be written as a list of fields.
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// 10 pieces of 32 KiB, the last one 5000 bytes long.
const BTVODTaskGeometry kTask{32768, 10, 9 * 32768 + 5000};
} // namespace

TEST(PeerWire, HandshakeCarriesHeaderOurReservedBytesHashAndPeerId) {
    uint8_t hash[20], id[20], out[BTVOD_HANDSHAKE_SIZE];
    for (int i = 0; i < 20; ++i) {
        hash[i] = static_cast<uint8_t>(i + 1);
        id[i] = static_cast<uint8_t>(200 + i);
    }
    fn_vBuildHandshake(hash, id, out);
    // The first byte holds the length of the protocol string that follows, 19 here, so the
    // reserved bytes start at offset 20 and the info hash and peer id follow them.
    EXPECT_EQ(out[0], 19);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), 19), "BitTorrent protocol");
    const uint8_t reserved[8] = {0x65, 0x78, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out + 20, reserved, 8), 0);
    BTVODHandshake parsed;
    // Parsing our own handshake back must return exactly the hash and id it was built from.
    ASSERT_TRUE(fn_bParseHandshake(out, parsed));
    EXPECT_EQ(std::memcmp(parsed.aInfoHash, hash, 20), 0);
    EXPECT_EQ(std::memcmp(parsed.aPeerId, id, 20), 0);

    // A peer's reserved bytes do not matter; its header does.
    std::memset(out + 20, 0xFF, 8);
    EXPECT_TRUE(fn_bParseHandshake(out, parsed));
    for (size_t at : {0u, 1u, 19u}) {
        uint8_t bad[BTVOD_HANDSHAKE_SIZE];
        std::memcpy(bad, out, sizeof(bad));
        // XOR with 0x20 turns byte 0 from 19 into 51 and flips the ASCII case of the letters at 1
        // and 19, so the length byte and the protocol string are compared exactly, case included.
        bad[at] ^= 0x20;
        EXPECT_FALSE(fn_bParseHandshake(bad, parsed)) << "byte " << at;
    }
}

TEST(PeerWire, OurPeerIdsAreRecognisedByTheirPrefix) {
    uint8_t id[20] = {};
    // Only the first 8 bytes are written; the rest of the id stays zero in both checks, so the
    // result turns on the prefix alone.
    std::memcpy(id, "-TARN01-", 8);
    EXPECT_TRUE(fn_bIsOurPeerId(id));
    std::memcpy(id, "-TR3000-", 8);
    EXPECT_FALSE(fn_bIsOurPeerId(id));
}

TEST(PeerWire, FramesAreCutOnlyWhenWholeAndBoundedInLength) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t bound;
        BTVODFrameCheck want;
        uint32_t wantLength;
    };
    // Lengths are read big-endian from the first four bytes. The bound is inclusive and is checked
    // from the header alone: a 100-byte frame under bound 100 is merely incomplete, while 101 is
    // rejected before any body arrives, and 2^31 and 2^32-1 are rejected without 4 + length
    // wrapping.
    const Case cases[] = {
        {{}, 100, BTVODFrameCheck::FRAME_INCOMPLETE, 0},
        {{0, 0, 0}, 100, BTVODFrameCheck::FRAME_INCOMPLETE, 0},
        {{0, 0, 0, 0}, 100, BTVODFrameCheck::FRAME_COMPLETE, 0}, // keep-alive
        {{0, 0, 0, 1}, 100, BTVODFrameCheck::FRAME_INCOMPLETE, 1},
        {{0, 0, 0, 1, 2}, 100, BTVODFrameCheck::FRAME_COMPLETE, 1},
        {{0, 0, 0, 1, 2, 9, 9}, 100, BTVODFrameCheck::FRAME_COMPLETE, 1}, // more behind it
        {{0, 0, 0, 100}, 100, BTVODFrameCheck::FRAME_INCOMPLETE, 100},
        {{0, 0, 0, 101}, 100, BTVODFrameCheck::FRAME_TOO_LONG, 101},
        {{0x80, 0, 0, 0}, 131081, BTVODFrameCheck::FRAME_TOO_LONG, 0x80000000u}, // 2^31
        {{0xFF, 0xFF, 0xFF, 0xFF}, 131081, BTVODFrameCheck::FRAME_TOO_LONG, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        uint32_t length = 0;
        EXPECT_EQ(fn_eCheckFrame(c.bytes.data(), c.bytes.size(), c.bound, length), c.want)
            << "case of " << c.bytes.size() << " bytes, bound " << c.bound;
        // With fewer than four bytes there is no length to read, so the reported length is only
        // compared when a whole prefix was present.
        if (c.want != BTVODFrameCheck::FRAME_INCOMPLETE || c.bytes.size() >= 4) {
            EXPECT_EQ(length, c.wantLength);
        }
    }
}

TEST(PeerWire, MessageBoundCoversTheLongestPieceAndTheTaskBitfield) {
    // Bitfields for 0 or 10 pieces are far shorter than the PIECE bound, so the bound stays
    // 131081.
    EXPECT_EQ(fn_nMaxMessageLength(0), 131081u);
    EXPECT_EQ(fn_nMaxMessageLength(10), 131081u);
    // A bitfield longer than the longest PIECE raises the bound to its own length + 1.
    EXPECT_EQ(fn_nMaxMessageLength(8 * 131080), 131081u);
    // 8 x 131080 + 1 pieces need one more bitfield byte, 131081, so the bound becomes 131082.
    EXPECT_EQ(fn_nMaxMessageLength(8 * 131080 + 1), 131082u);
    EXPECT_EQ(fn_nMaxMessageLength(8 * 200000), 200001u);
    EXPECT_EQ(fn_nBitfieldBytes(0), 0u);
    EXPECT_EQ(fn_nBitfieldBytes(9), 2u);
    // The byte count rounds up, 9 pieces taking 2 bytes, and 0xFFFFFFFF pieces give 0x20000000
    // without the round-up overflowing 32 bits.
    EXPECT_EQ(fn_nBitfieldBytes(0xFFFFFFFFu), 0x20000000u);
}

TEST(PeerWire, RequestsAreCheckedAgainstTheBoundAndTheTask) {
    struct Case {
        BTVODBlockRef block;
        BTVODRequestCheck want;
    };
    // A block must be non-empty, no longer than 131072 bytes, and lie inside its piece and the
    // task's data. The length test comes first: 131073 from offset 0 also runs past the piece, yet
    // reports REQUEST_TOO_LONG. Begin 0xFFFFFFFF plus 16384 would wrap to 16383 in 32 bits, so
    // that case shows the end is found without wrapping.
    const Case cases[] = {
        {{0, 0, 16384}, BTVODRequestCheck::REQUEST_OK},
        {{0, 16384, 16384}, BTVODRequestCheck::REQUEST_OK},
        {{0, 0, 32768}, BTVODRequestCheck::REQUEST_OK},
        {{9, 0, 5000}, BTVODRequestCheck::REQUEST_OK}, // the short last piece
        {{9, 4999, 1}, BTVODRequestCheck::REQUEST_OK},
        {{0, 0, 0}, BTVODRequestCheck::REQUEST_EMPTY},
        {{0, 0, 131073}, BTVODRequestCheck::REQUEST_TOO_LONG},
        {{0, 0, 0x80000000u}, BTVODRequestCheck::REQUEST_TOO_LONG},
        {{9, 0, 5001}, BTVODRequestCheck::REQUEST_OUTSIDE_TASK}, // past the end of the data
        {{10, 0, 1}, BTVODRequestCheck::REQUEST_OUTSIDE_TASK},   // no such piece
        {{0xFFFFFFFFu, 0, 1}, BTVODRequestCheck::REQUEST_OUTSIDE_TASK},
        {{0, 32768, 1}, BTVODRequestCheck::REQUEST_OUTSIDE_TASK},     // begin beyond the piece
        {{0, 16385, 16384}, BTVODRequestCheck::REQUEST_OUTSIDE_TASK}, // runs into the next piece
        {{0, 0xFFFFFFFFu, 16384}, BTVODRequestCheck::REQUEST_OUTSIDE_TASK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fn_eCheckRequest(c.block, kTask), c.want)
            << c.block.nIndex << "/" << c.block.nBegin << "/" << c.block.nLength;
}

TEST(PeerWire, BlockReferencesNeedAllThreeIntegers) {
    BTVODBlockRef block;
    // Index 3, begin 16384 and length 8192, each as a big-endian 32-bit field.
    const std::vector<uint8_t> payload = cat({be32(3), be32(16384), be32(8192)});
    ASSERT_TRUE(fn_bParseBlockRef(payload.data(), payload.size(), block));
    EXPECT_EQ(block.nIndex, 3u);
    EXPECT_EQ(block.nBegin, 16384u);
    EXPECT_EQ(block.nLength, 8192u);
    // The absolute offset is index x piece length + begin: 3 x 32768 + 16384 = 114688.
    EXPECT_EQ(fn_nBlockOffset(kTask, 3, 16384), 3 * 32768 + 16384);
    // Eleven bytes lack the last byte of the length field, so parsing fails.
    EXPECT_FALSE(fn_bParseBlockRef(payload.data(), 11, block));
    uint32_t index = 0;
    // A HAVE payload is a single index, so the first four bytes, holding 3, are enough.
    EXPECT_TRUE(fn_bParseHave(payload.data(), 4, index));
    EXPECT_EQ(index, 3u);
    EXPECT_FALSE(fn_bParseHave(payload.data(), 3, index));
}

TEST(PeerWire, PiecesMustLieInsideTheirPieceAndTheTask) {
    struct Case {
        uint32_t index, begin;
        size_t dataLength;
        BTVODPieceCheck want;
    };
    // A PIECE payload is index and begin followed by the block, whose length is whatever remains.
    // 24577 + 8192 = 32769 ends one byte past piece 0, and begin 0xFFFFFFF0 plus 100 would wrap to
    // 84 in 32 bits.
    const Case cases[] = {
        {0, 0, 8192, BTVODPieceCheck::PIECE_OK},
        {1, 24576, 8192, BTVODPieceCheck::PIECE_OK},
        {9, 0, 5000, BTVODPieceCheck::PIECE_OK},
        {0, 0, 0, BTVODPieceCheck::PIECE_SHORT},
        {0, 24577, 8192, BTVODPieceCheck::PIECE_OUTSIDE_TASK},
        {9, 0, 5001, BTVODPieceCheck::PIECE_OUTSIDE_TASK},
        {10, 0, 1, BTVODPieceCheck::PIECE_OUTSIDE_TASK},
        {0, 0xFFFFFFF0u, 100, BTVODPieceCheck::PIECE_OUTSIDE_TASK},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> payload = cat({be32(c.index), be32(c.begin)});
        // The block follows the 8 header bytes as dataLength filler bytes.
        payload.resize(payload.size() + c.dataLength, 0xAB);
        BTVODPieceRef piece;
        EXPECT_EQ(fn_eParsePiece(payload.data(), payload.size(), kTask, piece), c.want)
            << c.index << "/" << c.begin << "/" << c.dataLength;
        if (c.want == BTVODPieceCheck::PIECE_OK) {
            EXPECT_EQ(piece.nLength, c.dataLength);
            // The parsed block points into the payload just after the 8-byte header.
            EXPECT_EQ(piece.pData, payload.data() + 8);
        }
    }
}

TEST(PeerWire, SpareBitsAfterTheLastPieceAreSentClear) {
    struct Case {
        uint32_t pieces;
        std::vector<uint8_t> want;
    };
    // One bit per piece, most significant first; 13 pieces keep the top five bits of the second
    // byte, 0xF8.
    const Case cases[] = {
        {1, {0x80}},       {7, {0xFE}},        {8, {0xFF}},
        {9, {0xFF, 0x80}}, {13, {0xFF, 0xF8}}, {16, {0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.want.size(), 0xFF);
        fn_vClearSpareBits(bytes.data(), bytes.size(), c.pieces);
        EXPECT_EQ(bytes, c.want) << c.pieces << " pieces";
    }
    // Bytes beyond the bitfield's own length are cleared too.
    std::vector<uint8_t> longer(3, 0xFF);
    fn_vClearSpareBits(longer.data(), longer.size(), 9);
    EXPECT_EQ(longer, (std::vector<uint8_t>{0xFF, 0x80, 0x00}));
}

TEST(PeerWire, OnlyWholeVodPiecesOfTheDataCount) {
    const int64_t total = 5 * 8192 + 100; // the last VOD piece holds 100 bytes
    struct Case {
        int64_t offset;
        size_t length;
        uint32_t first, count;
    };
    // With 8192-byte VOD pieces over 41060 bytes, a piece counts only if the range covers it from
    // start to end, the last piece ending at the total. From offset 100 with length 16384 the
    // range ends at 16484: piece 0 starts before it and piece 2 ends at 24576 after it, leaving
    // piece 1. A negative offset yields nothing, even though -8192 + 16384 reaches the end of
    // piece 0.
    const Case cases[] = {
        {0, 8192, 0, 1},
        {0, 20000, 0, 2}, // a third piece only in part
        {0, 24576, 0, 3},
        {8192, 16384, 1, 2},
        {100, 16384, 1, 1}, // unaligned start: only piece 1 is whole
        {100, 100, 0, 0},
        {5 * 8192, 100, 5, 1}, // the short last piece is whole
        {4 * 8192, 8192 + 100, 4, 2},
        {5 * 8192, 50, 0, 0},
        {total, 10, 0, 0},
        {-8192, 16384, 0, 0},
        {4 * 8192, 1 << 20, 4, 2}, // clipped to the data
    };
    for (const Case& c : cases) {
        // 99 marks outputs left untouched; first is only compared when count is non-zero, as the
        // cases give no expected first for an empty result.
        uint32_t first = 99, count = 99;
        fn_vWholeVodPieces(c.offset, c.length, total, 8192, first, count);
        EXPECT_EQ(count, c.count) << c.offset << "+" << c.length;
        if (c.count > 0) {
            EXPECT_EQ(first, c.first) << c.offset << "+" << c.length;
        }
    }
}
