/*
 * Tests CByteBuffer: appends in big- and little-endian forms, cursor-based reads that fail without
 * side effects when short, growth in steps, front removal that moves the cursor, direct writes
 * through the end pointer, and copies between buffers. Each test builds its own buffers with the
 * filled helper.
 */
#include "CByteBuffer.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {
// An empty buffer may have no data pointer, which maps to an empty vector.
std::vector<uint8_t> bytesOf(const CByteBuffer& buffer) {
    const uint8_t* data = buffer.fn_pData();
    return data ? std::vector<uint8_t>(data, data + buffer.fn_nLength()) : std::vector<uint8_t>{};
}

CByteBuffer* filled(CByteBuffer& buffer, std::vector<uint8_t> bytes) {
    buffer.fn_bAppendBytes(bytes.data(), bytes.size());
    return &buffer;
}
} // namespace

// BE forms write the most significant byte first, plain forms the least significant first, e.g.
// 0x1234 as 12 34 versus 34 12.
TEST(ByteBufferAppend, BigAndLittleEndianForms) {
    struct Case {
        const char* name;
        bool (*append)(CByteBuffer&);
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"U8", [](CByteBuffer& b) { return b.fn_bAppendU8(0xAB); }, {0xAB}},
        {"U16BE", [](CByteBuffer& b) { return b.fn_bAppendU16BE(0x1234); }, {0x12, 0x34}},
        {"U16", [](CByteBuffer& b) { return b.fn_bAppendU16(0x1234); }, {0x34, 0x12}},
        {"U32BE", [](CByteBuffer& b) { return b.fn_bAppendU32BE(0x01020304); }, {1, 2, 3, 4}},
        {"U32", [](CByteBuffer& b) { return b.fn_bAppendU32(0x01020304); }, {4, 3, 2, 1}},
        {"U64BE",
         [](CByteBuffer& b) { return b.fn_bAppendU64BE(0x0102030405060708ULL); },
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"U64",
         [](CByteBuffer& b) { return b.fn_bAppendU64(0x0102030405060708ULL); },
         {8, 7, 6, 5, 4, 3, 2, 1}},
        {"Text", [](CByteBuffer& b) { return b.fn_bAppendText("ab"); }, {'a', 'b'}},
    };
    for (const Case& c : cases) {
        CByteBuffer buffer;
        EXPECT_TRUE(c.append(buffer)) << c.name;
        EXPECT_EQ(bytesOf(buffer), c.expected) << c.name;
    }
}

// 00 00 01 02 read big-endian is 0x102 = 258; peeking leaves the cursor at 0, reading moves it to
// 4, and the next eight bytes form the 64-bit value.
TEST(ByteBufferRead, BigAndLittleEndianForms) {
    CByteBuffer buffer;
    filled(buffer, {0x00, 0x00, 0x01, 0x02, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    uint32_t peeked = 0, read = 0;
    EXPECT_TRUE(buffer.fn_bPeekU32BE(peeked));
    EXPECT_EQ(peeked, 258u);
    EXPECT_EQ(buffer.fn_nCursor(), 0u);
    EXPECT_TRUE(buffer.fn_bReadU32BE(read));
    EXPECT_EQ(read, 258u);
    EXPECT_EQ(buffer.fn_nCursor(), 4u);
    uint64_t big = 0;
    EXPECT_TRUE(buffer.fn_bReadU64BE(big));
    EXPECT_EQ(big, 0x0102030405060708ULL);

    CByteBuffer little;
    filled(little, {0x34, 0x12, 0x04, 0x03, 0x02, 0x01});
    uint16_t v16 = 0;
    uint32_t v32 = 0;
    EXPECT_TRUE(little.fn_bReadU16(v16));
    EXPECT_EQ(v16, 0x1234);
    EXPECT_TRUE(little.fn_bReadU32(v32));
    EXPECT_EQ(v32, 0x01020304u);
}

// After one byte is read only two remain, so the 4-, 8- and 3-byte reads fail, keep their outputs
// and leave the cursor at 1; the remaining 02 03 then read as 0x0203.
TEST(ByteBufferRead, ShortReadsChangeNothing) {
    CByteBuffer buffer;
    filled(buffer, {1, 2, 3});
    uint8_t one = 0;
    ASSERT_TRUE(buffer.fn_bReadU8(one));
    uint32_t v32 = 0xDEADBEEF;
    uint16_t v16 = 0xBEEF;
    uint64_t v64 = 7;
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_FALSE(buffer.fn_bReadU32BE(v32));
    EXPECT_FALSE(buffer.fn_bPeekU32BE(v32));
    EXPECT_FALSE(buffer.fn_bReadU64(v64));
    EXPECT_FALSE(buffer.fn_bReadBytes(out, 3));
    EXPECT_EQ(v32, 0xDEADBEEFu);
    EXPECT_EQ(v64, 7u);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(buffer.fn_nCursor(), 1u);
    EXPECT_TRUE(buffer.fn_bReadU16BE(v16));
    EXPECT_EQ(v16, 0x0203);
    EXPECT_FALSE(buffer.fn_bReadU8(one));
    EXPECT_FALSE(buffer.fn_bPeekU8(one));
}

// Capacity grows in steps of 1024: 1024 bytes fit exactly, and reserving 1 more with 1024 in use
// rounds 1025 up to 2048 while the content is kept. A requested step of 20 is stored as 32.
TEST(ByteBufferGrowth, ReserveRoundsToTheStepAndKeepsContent) {
    CByteBuffer buffer;
    EXPECT_EQ(buffer.fn_nGrowStep(), 1024u);
    ASSERT_TRUE(buffer.fn_bReserve(1024));
    EXPECT_EQ(buffer.fn_nCapacity(), 1024u);
    std::vector<uint8_t> block(1024);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(buffer.fn_bAppendBytes(block.data(), block.size()));
    EXPECT_EQ(buffer.fn_nCapacity(), 1024u);
    ASSERT_TRUE(buffer.fn_bReserve(1));
    EXPECT_EQ(buffer.fn_nCapacity(), 2048u);
    EXPECT_EQ(bytesOf(buffer), block);

    buffer.fn_vSetGrowStep(20);
    EXPECT_EQ(buffer.fn_nGrowStep(), 32u);
}

// Sizes near the top of size_t must fail rather than wrap when added to the length or rounded to a
// step; capacity and content stay as they were.
TEST(ByteBufferGrowth, OversizedRequestsFailAndLeaveTheBufferAlone) {
    CByteBuffer buffer;
    filled(buffer, {9, 8, 7});
    size_t capacity = buffer.fn_nCapacity();
    const size_t huge[] = {std::numeric_limits<size_t>::max(),
                           std::numeric_limits<size_t>::max() - 2,
                           std::numeric_limits<size_t>::max() / 2};
    for (size_t n : huge) {
        EXPECT_FALSE(buffer.fn_bReserve(n)) << n;
        EXPECT_FALSE(buffer.fn_bAppendBytes("x", n)) << n;
        EXPECT_EQ(buffer.fn_nCapacity(), capacity);
        EXPECT_EQ(bytesOf(buffer), (std::vector<uint8_t>{9, 8, 7}));
    }
}

// Twenty bytes valued 0 to 19 with the cursor at 10: discarding 4 leaves the cursor at 6,
// discarding 12 passes it and clamps it to 0, and 21 exceeds the length and changes nothing. The
// first byte left equals the count discarded.
TEST(ByteBufferDiscard, CursorFollowsTheRemovedBytes) {
    struct Case {
        size_t discard;
        bool ok;
        size_t cursorAfter;
        size_t lengthAfter;
    };
    const Case cases[] = {{4, true, 6, 16},
                          {12, true, 0, 8},
                          {0, true, 10, 20},
                          {20, true, 0, 0},
                          {21, false, 10, 20}};
    for (const Case& c : cases) {
        CByteBuffer buffer;
        std::vector<uint8_t> bytes(20);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i);
        filled(buffer, bytes);
        ASSERT_TRUE(buffer.fn_bSetCursor(10));
        EXPECT_EQ(buffer.fn_bDiscard(c.discard), c.ok) << c.discard;
        EXPECT_EQ(buffer.fn_nCursor(), c.cursorAfter) << c.discard;
        EXPECT_EQ(buffer.fn_nLength(), c.lengthAfter) << c.discard;
        if (c.ok && c.lengthAfter > 0) {
            EXPECT_EQ(buffer.fn_pData()[0], c.discard) << c.discard;
        }
    }
}

// Each round adds 300 and removes 250, a net 50, so 200 rounds leave 10000 bytes that must match
// the reference string in order.
TEST(ByteBufferDiscard, RepeatedFrontRemovalThenAppendKeepsOrder) {
    CByteBuffer buffer;
    std::string expected;
    uint8_t next = 0;
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> chunk(300);
        for (auto& b : chunk)
            b = next++;
        buffer.fn_bAppendBytes(chunk.data(), chunk.size());
        expected.append(chunk.begin(), chunk.end());
        buffer.fn_bDiscard(250);
        expected.erase(0, 250);
    }
    ASSERT_EQ(buffer.fn_nLength(), expected.size());
    EXPECT_EQ(std::memcmp(buffer.fn_pData(), expected.data(), expected.size()), 0);
}

// Bytes written through the end pointer become content only when fn_bExtendTo moves the length,
// which accepts any point from data to data + capacity.
TEST(ByteBufferLength, SetLengthExtendAndEndPointer) {
    CByteBuffer buffer;
    ASSERT_TRUE(buffer.fn_bReserve(100));
    uint8_t* end = nullptr;
    buffer.fn_bGetEndPtr(end);
    std::memcpy(end, "hello", 5);
    EXPECT_TRUE(buffer.fn_bExtendTo(end + 5));
    EXPECT_EQ(buffer.fn_nLength(), 5u);
    EXPECT_TRUE(buffer.fn_bExtendTo(end + 2)); // never shrinks
    EXPECT_EQ(buffer.fn_nLength(), 5u);
    uint8_t* data = nullptr;
    size_t capacity = 0;
    buffer.fn_bGetData(data, capacity);
    EXPECT_FALSE(buffer.fn_bExtendTo(data - 1));
    EXPECT_FALSE(buffer.fn_bExtendTo(data + capacity + 1));
    EXPECT_TRUE(buffer.fn_bExtendTo(data + capacity));
    EXPECT_FALSE(buffer.fn_bSetLength(capacity + 1));
    ASSERT_TRUE(buffer.fn_bSetCursor(5));
    // Shrinking to 3 pulls the cursor back from 5 to 3, leaving nothing unread.
    EXPECT_TRUE(buffer.fn_bSetLength(3));
    EXPECT_EQ(buffer.fn_nCursor(), 3u); // never beyond the data
    EXPECT_EQ(buffer.fn_nUnread(), 0u);
}

// fn_bReadInto replaces the target's content with bytes from the cursor (2, 3, 4 from cursor 1)
// and moves the cursor to 4; with one byte left a 2-byte read fails, and reading into the source
// itself is refused.
TEST(ByteBufferCopy, ReadIntoAndAppendBuffer) {
    CByteBuffer source, target;
    filled(source, {1, 2, 3, 4, 5});
    filled(target, {9, 9, 9, 9, 9, 9, 9, 9});
    ASSERT_TRUE(source.fn_bSetCursor(1));
    ASSERT_TRUE(source.fn_bReadInto(&target, 3));
    EXPECT_EQ(bytesOf(target), (std::vector<uint8_t>{2, 3, 4}));
    EXPECT_EQ(source.fn_nCursor(), 4u);
    EXPECT_FALSE(source.fn_bReadInto(&target, 2));
    EXPECT_FALSE(source.fn_bReadInto(&source, 1));

    // Appends the whole content whatever the cursor, also onto itself.
    ASSERT_TRUE(target.fn_bAppendBuffer(&source));
    EXPECT_EQ(bytesOf(target), (std::vector<uint8_t>{2, 3, 4, 1, 2, 3, 4, 5}));
    ASSERT_TRUE(source.fn_bAppendBuffer(&source));
    EXPECT_EQ(bytesOf(source), (std::vector<uint8_t>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
}
