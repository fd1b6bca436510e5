/*
 * Checks CBTVODBlockBitmap's bit count, its byte export, the bit order within bytes, and which
 * out-of-range bits are ignored. It also checks that the percentage counts only real bits, how
 * partial byte input is handled, and that copies are deep. bytesOf exports into a buffer
 * pre-filled with a marker byte, so unwritten bytes would stand out.
 */
#include "CBTVODBlockBitmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// `length` goes in as the room available and comes back as the number of bytes written. Resizing
// to it keeps exactly the exported bytes.
std::vector<uint8_t> bytesOf(const CBTVODBlockBitmap& bitmap) {
    std::vector<uint8_t> out(64, 0xEE);
    uint32_t length = static_cast<uint32_t>(out.size());
    bitmap.fn_vGetBitmap(out.data(), length);
    out.resize(length);
    return out;
}
} // namespace

TEST(CBTVODBlockBitmap, FreshBitmapIsEmptyAndNeverFull) {
    CBTVODBlockBitmap bitmap;
    EXPECT_EQ(bitmap.fn_nBitCount(), 0u);
    EXPECT_TRUE(bytesOf(bitmap).empty());
    EXPECT_LT(bitmap.fn_fPercent(), 100.0f);
    EXPECT_FALSE(bitmap.fn_bTestBit(0));
}

TEST(CBTVODBlockBitmap, ResetsFillWholeBytesAndZeroChangesNothing) {
    CBTVODBlockBitmap bitmap;
    // 10 bits take 2 bytes, and both read 0xFF, so the 6 spare bits are set too.
    bitmap.fn_vResetSet(10);
    EXPECT_EQ(bitmap.fn_nBitCount(), 10u);
    EXPECT_EQ(bytesOf(bitmap), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_FLOAT_EQ(bitmap.fn_fPercent(), 100.0f);

    // A reset to zero bits is a no-op: the count and the bytes both stay.
    bitmap.fn_vResetClear(0);
    EXPECT_EQ(bitmap.fn_nBitCount(), 10u);
    EXPECT_EQ(bytesOf(bitmap), (std::vector<uint8_t>{0xFF, 0xFF}));

    // 17 bits round up to 3 bytes, and all of them are cleared.
    bitmap.fn_vResetClear(17);
    EXPECT_EQ(bitmap.fn_nBitCount(), 17u);
    EXPECT_EQ(bytesOf(bitmap), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_FLOAT_EQ(bitmap.fn_fPercent(), 0.0f);
}

TEST(CBTVODBlockBitmap, BitZeroIsTheHighBitOfByteZero) {
    struct Case {
        uint32_t bit;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {0, {0x80, 0x00}}, {7, {0x01, 0x00}}, {8, {0x00, 0x80}}, {9, {0x00, 0x40}}};
    for (const Case& c : cases) {
        CBTVODBlockBitmap bitmap;
        bitmap.fn_vResetClear(10);
        bitmap.fn_vSetBit(c.bit);
        EXPECT_EQ(bytesOf(bitmap), c.bytes) << "bit " << c.bit;
        for (uint32_t i = 0; i < 10; ++i)
            EXPECT_EQ(bitmap.fn_bTestBit(i), i == c.bit) << "bit " << c.bit << " test " << i;
        bitmap.fn_vClearBit(c.bit);
        EXPECT_EQ(bytesOf(bitmap), (std::vector<uint8_t>{0, 0}));
    }
}

TEST(CBTVODBlockBitmap, BitsOutsideTheCountAreNeitherWrittenNorSet) {
    CBTVODBlockBitmap bitmap;
    bitmap.fn_vResetClear(10);
    bitmap.fn_vSetBit(10);
    // Setting a bit far past the storage must neither write nor grow the bitmap.
    bitmap.fn_vSetBit(4000);
    EXPECT_EQ(bytesOf(bitmap), (std::vector<uint8_t>{0, 0}));
    // Storage now holds 0xFF in byte 1, yet bits 10 and 15 test false, because testing checks the
    // count.
    bitmap.fn_vResetSet(10);
    EXPECT_FALSE(bitmap.fn_bTestBit(10));
    EXPECT_FALSE(bitmap.fn_bTestBit(15));
}

TEST(CBTVODBlockBitmap, PercentCountsOnlyRealBits) {
    CBTVODBlockBitmap bitmap;
    // 10 bits, the first five set, all six spare bits set.
    const uint8_t bytes[] = {0xF8, 0x3F};
    // 0x3F has its two high bits clear, so bits 8 and 9 are off. That gives 5 of 10, or 50%.
    bitmap.fn_vSetBytes(bytes, sizeof bytes, 10);
    EXPECT_FLOAT_EQ(bitmap.fn_fPercent(), 50.0f);
    bitmap.fn_vResetClear(3);
    bitmap.fn_vSetBit(1);
    EXPECT_NEAR(bitmap.fn_fPercent(), 100.0f / 3.0f, 1e-4);
}

TEST(CBTVODBlockBitmap, SetBytesTakesWhatIsGivenAndClearsTheRest) {
    CBTVODBlockBitmap bitmap;
    const uint8_t bytes[] = {0xA5, 0x5A, 0xFF, 0x11};
    // Only 1 byte is given for 20 bits, which need 3 bytes. The missing 2 bytes become zero.
    bitmap.fn_vSetBytes(bytes, 1, 20);
    EXPECT_EQ(bitmap.fn_nBitCount(), 20u);
    EXPECT_EQ(bytesOf(bitmap), (std::vector<uint8_t>{0xA5, 0x00, 0x00}));

    // 12 bits keep just 2 of the 4 bytes given. The low nibble of 0x5A holds spare bits and is
    // exported as given.
    bitmap.fn_vSetBytes(bytes, 4, 12);
    EXPECT_EQ(bytesOf(bitmap), (std::vector<uint8_t>{0xA5, 0x5A}));

    // A count of 0 leaves the previous 12-bit state untouched.
    bitmap.fn_vSetBytes(bytes, 4, 0);
    EXPECT_EQ(bitmap.fn_nBitCount(), 12u);
    EXPECT_EQ(bytesOf(bitmap), (std::vector<uint8_t>{0xA5, 0x5A}));
}

TEST(CBTVODBlockBitmap, GetBitmapWithTooLittleRoomCopiesOnlyThatMuch) {
    CBTVODBlockBitmap bitmap;
    const uint8_t bytes[] = {0x01, 0x02, 0x03};
    bitmap.fn_vSetBytes(bytes, sizeof bytes, 24);
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    uint32_t length = 2;
    // With room for 2 of the 3 bytes, exactly 2 are copied, and `length` stays 2.
    bitmap.fn_vGetBitmap(out, length);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0x02);
    EXPECT_EQ(out[2], 0xEE);

    length = 4;
    bitmap.fn_vGetBitmap(out, length);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(out[2], 0x03);
    EXPECT_EQ(out[3], 0xEE);
}

TEST(CBTVODBlockBitmap, CopiesAreDeepAndExact) {
    CBTVODBlockBitmap original;
    original.fn_vResetClear(12);
    original.fn_vSetBit(3);
    CBTVODBlockBitmap copy;
    copy.fn_vResetSet(40);
    // The 40-bit target shrinks to the source's 12 bits instead of keeping its own size.
    copy.fn_vCopyFrom(original);
    EXPECT_EQ(copy.fn_nBitCount(), 12u);
    EXPECT_EQ(bytesOf(copy), bytesOf(original));
    copy.fn_vSetBit(4);
    EXPECT_FALSE(original.fn_bTestBit(4));

    CBTVODBlockBitmap constructed(original);
    original.fn_vClearBit(3);
    EXPECT_TRUE(constructed.fn_bTestBit(3));

    // Copying an empty bitmap leaves an empty one, not the old bits.
    copy.fn_vCopyFrom(CBTVODBlockBitmap{});
    EXPECT_EQ(copy.fn_nBitCount(), 0u);
    EXPECT_FALSE(copy.fn_bTestBit(3));
}
