/*
 * Unit tests for CBTVODPieceBitmap, a set of one bit per piece sized by a count. Range queries
 * copy whole bytes out: the start widens down to a byte boundary, the bit count runs to the
 * requested end clamped to the count, and the bytes are cut to the room the caller offers.
 * fn_bAllSet is checked on fixed cases and against a per-bit model on random bitmaps. Copying is
 * checked to take both the count and the bits.
 */
#include "CBTVODPieceBitmap.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {
// Result of a range query: the copied bytes, the bit index of their first bit, and the bit count
// reported.
struct Range {
    std::vector<uint8_t> bytes;
    uint32_t first = 0;
    uint32_t bits = 0;
};

Range rangeOf(const CBTVODPieceBitmap& bitmap, uint32_t start, uint32_t length,
              uint32_t room = 64) {
    Range r;
    // One byte past the room is filled with 0xEE, so a write beyond the room shows up in the check
    // below.
    r.bytes.assign(room + 1, 0xEE);
    // byteLength goes in as the room and comes back as the number of bytes written, which the
    // result is cut to.
    uint32_t byteLength = room;
    bitmap.fn_vGetBitmap1(start, length, r.bytes.data(), byteLength, r.first, r.bits);
    EXPECT_EQ(r.bytes[room], 0xEE) << "wrote past the caller's room";
    r.bytes.resize(byteLength);
    return r;
}

// Bit i set when i is a multiple of 3: distinct bytes make misplaced copies visible.
CBTVODPieceBitmap everyThird(uint32_t count) {
    CBTVODPieceBitmap bitmap;
    bitmap.fn_vResetClear(count);
    for (uint32_t i = 0; i < count; i += 3)
        bitmap.fn_vSetBit(i);
    return bitmap;
}
} // namespace

TEST(CBTVODPieceBitmap, RangeQueriesWidenToBytesAndClampToTheCount) {
    const CBTVODPieceBitmap bitmap = everyThird(100);
    const Range whole = rangeOf(bitmap, 0, 100);
    // 100 bits fill 12 bytes plus 4 bits of a thirteenth.
    ASSERT_EQ(whole.bytes.size(), 13u);
    struct Case {
        uint32_t start, length;
        uint32_t first, bits, firstByte, byteCount;
    };
    // Start 13 widens down to bit 8 in byte 1, and the 11 bits run from 8 up to the requested end
    // 19, spanning bytes 1 and 2. Start 95 with length 20 widens to 88 and is clamped at 100,
    // giving 12 bits in bytes 11 and 12.
    const Case cases[] = {
        {13, 6, 8, 11, 1, 2},    // (13, 6): bytes 1 and 2
        {95, 20, 88, 12, 11, 2}, // clamped at the end
        {0, 1, 0, 1, 0, 1},      {0, 100, 0, 100, 0, 13}, {99, 1, 96, 4, 12, 1}, {8, 8, 8, 8, 1, 1},
    };
    for (const Case& c : cases) {
        Range r = rangeOf(bitmap, c.start, c.length);
        EXPECT_EQ(r.first, c.first) << c.start << "+" << c.length;
        EXPECT_EQ(r.bits, c.bits) << c.start << "+" << c.length;
        EXPECT_EQ(r.bytes, std::vector<uint8_t>(whole.bytes.begin() + c.firstByte,
                                                whole.bytes.begin() + c.firstByte + c.byteCount))
            << c.start << "+" << c.length;
    }
}

TEST(CBTVODPieceBitmap, RangeQueriesOutsideTheBitmapAreEmpty) {
    const CBTVODPieceBitmap bitmap = everyThird(100);
    // Bit 104 lies past the last byte, which holds bits 96 to 103, so nothing is returned; the
    // huge length shows the end is clamped without start + length wrapping.
    for (uint32_t start : {104u, 4000000000u}) {
        Range r = rangeOf(bitmap, start, 4000000000u);
        EXPECT_EQ(r.bits, 0u) << start;
        EXPECT_TRUE(r.bytes.empty()) << start;
    }
    // A start past the count inside the last byte still returns that byte's real bits.
    Range tail = rangeOf(bitmap, 101, 4000000000u);
    EXPECT_EQ(tail.first, 96u);
    EXPECT_EQ(tail.bits, 4u);
    EXPECT_EQ(tail.bytes.size(), 1u);
}

TEST(CBTVODPieceBitmap, RangeQueryWithTooLittleRoomShrinksTheBitCount) {
    const CBTVODPieceBitmap bitmap = everyThird(100);
    const Range whole = rangeOf(bitmap, 0, 100);
    // Bits 8 up to 73 would need nine bytes; with room for two, the bit count shrinks to the 16
    // bits they hold and byteLength comes back as 2.
    Range r = rangeOf(bitmap, 13, 60, 2);
    EXPECT_EQ(r.first, 8u);
    EXPECT_EQ(r.bits, 16u);
    EXPECT_EQ(r.bytes, std::vector<uint8_t>(whole.bytes.begin() + 1, whole.bytes.begin() + 3));
}

TEST(CBTVODPieceBitmap, AllSetCases) {
    CBTVODPieceBitmap bitmap;
    bitmap.fn_vResetClear(40);
    for (uint32_t i = 5; i < 24; ++i)
        bitmap.fn_vSetBit(i);
    struct Case {
        uint32_t first, last;
        bool expected;
    };
    // Bits 5 to 23 are set. A range with first > last, as 9..2, is empty and answers true; a range
    // reaching bit 40 or beyond, past the count of 40, answers false.
    const Case cases[] = {
        {5, 5, true},    {4, 4, false},  {8, 23, true},   {8, 24, false},
        {5, 23, true},   {4, 23, false}, {7, 9, true},    {9, 2, true},
        {39, 39, false}, {23, 23, true}, {40, 40, false}, {0, 4000000000u, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bitmap.fn_bAllSet(c.first, c.last), c.expected) << c.first << ".." << c.last;

    // Every bit is set now, yet bit 40 lies past the count and still answers as unset.
    bitmap.fn_vResetSet(40);
    EXPECT_TRUE(bitmap.fn_bAllSet(0, 39));
    EXPECT_FALSE(bitmap.fn_bAllSet(0, 40)) << "spare bits are not pieces";
}

TEST(CBTVODPieceBitmap, AllSetAgreesWithBitByBitTestsOnRandomBitmaps) {
    // A fixed seed keeps the random bitmaps the same on every run.
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        const uint32_t count = 1 + rng() % 70;
        CBTVODPieceBitmap bitmap;
        bitmap.fn_vResetSet(count);
        std::vector<bool> model(count, true);
        // Clear a few bits so that long runs of whole bytes stay set.
        for (uint32_t k = rng() % 4; k > 0; --k) {
            uint32_t i = rng() % count;
            bitmap.fn_vClearBit(i);
            model[i] = false;
        }
        // Each range is compared with a running AND of the model from first to last, covering
        // every first..last pair.
        for (uint32_t first = 0; first < count; ++first) {
            bool all = true;
            for (uint32_t last = first; last < count; ++last) {
                all = all && model[last];
                ASSERT_EQ(bitmap.fn_bAllSet(first, last), all)
                    << "count " << count << " range " << first << ".." << last;
            }
        }
    }
}

TEST(CBTVODPieceBitmap, CopyTakesCountAndBits) {
    const CBTVODPieceBitmap source = everyThird(30);
    CBTVODPieceBitmap copy;
    // The target starts with a different count and all bits set, so a copy that kept either would
    // fail the checks.
    copy.fn_vResetSet(8);
    copy.fn_vCopyFrom(source);
    EXPECT_EQ(copy.fn_nBitCount(), 30u);
    for (uint32_t i = 0; i < 30; ++i)
        EXPECT_EQ(copy.fn_bAllSet(i, i), i % 3 == 0) << i;
}
