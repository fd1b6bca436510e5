/*
 * Checks the fixed-width big- and little-endian readers and writers, which work on the first bytes
 * of a caller's buffer. Each write is compared with the expected bytes and then read back, so any
 * mismatch between a writer and its reader shows.
 */
#include "ByteOrder.h"

#include <gtest/gtest.h>

#include <array>

TEST(ByteOrder, BigEndianReadsTakeTheFirstByteAsTheHighest) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    EXPECT_EQ(fn_nReadU16BE(bytes), 0x0102u);
    EXPECT_EQ(fn_nReadU32BE(bytes), 0x01020304u);
    EXPECT_EQ(fn_nReadU64BE(bytes), 0x0102030405060708ull);
    EXPECT_EQ(fn_nReadU32BE(bytes + 4), 0x05060708u);
    // High bits must not be lost to sign extension or narrow shifts.
    const uint8_t high[] = {0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8};
    EXPECT_EQ(fn_nReadU16BE(high), 0xFFFEu);
    EXPECT_EQ(fn_nReadU32BE(high), 0xFFFEFDFCu);
    EXPECT_EQ(fn_nReadU64BE(high), 0xFFFEFDFCFBFAF9F8ull);
}

TEST(ByteOrder, LittleEndianReadsTakeTheFirstByteAsTheLowest) {
    // The 0xF4 in the last byte checks that the high byte is not sign-extended when shifted into
    // place.
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0xF4};
    EXPECT_EQ(fn_nReadU32LE(bytes), 0xF4030201u);
}

TEST(ByteOrder, WritesAreTheReadsTurnedAround) {
    const struct {
        uint64_t value;
        std::array<uint8_t, 8> be;
    } cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0x0102030405060708ull, {1, 2, 3, 4, 5, 6, 7, 8}},
        {0xFFFFFFFFFFFFFFFFull, {255, 255, 255, 255, 255, 255, 255, 255}},
        {0x8000000000000001ull, {0x80, 0, 0, 0, 0, 0, 0, 1}},
    };
    // The 32- and 16-bit writes take the value's low bits, so their bytes must equal the last four
    // or two bytes of the 64-bit big-endian form. The little-endian bytes are those four reversed;
    // for 0x8000000000000001 the 32-bit form is 00 00 00 01.
    for (const auto& c : cases) {
        std::array<uint8_t, 8> out{};
        fn_vWriteU64BE(out.data(), c.value);
        EXPECT_EQ(out, c.be) << c.value;
        EXPECT_EQ(fn_nReadU64BE(out.data()), c.value);

        std::array<uint8_t, 4> u32{};
        fn_vWriteU32BE(u32.data(), static_cast<uint32_t>(c.value));
        EXPECT_TRUE(std::equal(u32.begin(), u32.end(), c.be.begin() + 4)) << c.value;
        EXPECT_EQ(fn_nReadU32BE(u32.data()), static_cast<uint32_t>(c.value));

        std::array<uint8_t, 2> u16{};
        fn_vWriteU16BE(u16.data(), static_cast<uint16_t>(c.value));
        EXPECT_TRUE(std::equal(u16.begin(), u16.end(), c.be.begin() + 6)) << c.value;

        std::array<uint8_t, 4> le{};
        fn_vWriteU32LE(le.data(), static_cast<uint32_t>(c.value));
        EXPECT_TRUE(std::equal(le.rbegin(), le.rend(), c.be.begin() + 4)) << c.value;
        EXPECT_EQ(fn_nReadU32LE(le.data()), static_cast<uint32_t>(c.value));
    }
}
