/*
 * Checks the buffer free list and the packet type built on it. The tests cover how the list grows
 * by whole blocks and takes buffers back, and how a returned buffer is cleared and has oversized
 * storage trimmed. They also check that a packet's reference count decides when its holder buffer
 * and content buffer go back to the global packet buffer manager's two lists. The packet test
 * compares those lists' free counts before and after each step.
 */
#include "CBufferFreeList.h"
#include "CPacket.h"
#include "NetBuffers.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(BufferFreeList, The257thBufferAllocatesASecondBlock) {
    CBufferFreeList list;
    list.fn_vInit();
    std::vector<CByteBuffer*> taken;
    for (int i = 0; i < 257; ++i) {
        taken.push_back(list.fn_pGetBuffer());
        ASSERT_NE(taken.back(), nullptr);
    }
    // The counts imply 256 buffers per block: 257 buffers taken from two blocks of 256 leave 512 −
    // 257 = 255 free.
    EXPECT_EQ(list.fn_nBlockCount(), 2u);
    EXPECT_EQ(list.fn_nFreeCount(), 255u);
    for (CByteBuffer* buffer : taken)
        list.fn_vPutBuffer(buffer);
    EXPECT_EQ(list.fn_nFreeCount(), 512u);
    // A buffer given back twice is counted once.
    list.fn_vPutBuffer(taken.front());
    // A null pointer is ignored too, so neither this call nor the repeated return above changes
    // the count.
    list.fn_vPutBuffer(nullptr);
    EXPECT_EQ(list.fn_nFreeCount(), 512u);
}

TEST(BufferFreeList, AReturnedBufferComesBackClearedAndKeepsOnlyAModestArea) {
    struct Case {
        size_t nGrown;
        bool bKeepsArea;
    };
    // Buffers grown below BUFFER_KEEP_LIMIT must come back with the same storage and capacity.
    // Larger ones only need to come back at or under that limit.
    const Case cases[] = {
        {64 * 1024, true},
        {BUFFER_KEEP_LIMIT - 4096, true},
        {1 << 20, false},
        {8 << 20, false},
    };
    CBufferFreeList list;
    list.fn_vInit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nGrown);
        CByteBuffer* buffer = list.fn_pGetBuffer();
        ASSERT_TRUE(buffer->fn_bReserve(c.nGrown));
        std::string bytes(c.nGrown, 'z');
        ASSERT_TRUE(buffer->fn_bAppendBytes(bytes.data(), bytes.size()));
        // The cursor is moved away from 0 so that the check after reuse shows the cursor was reset
        // as well as the length.
        ASSERT_TRUE(buffer->fn_bSetCursor(100));
        const uint8_t* area = buffer->fn_pData();
        const size_t capacity = buffer->fn_nCapacity();
        list.fn_vPutBuffer(buffer);

        CByteBuffer* again = list.fn_pGetBuffer();
        EXPECT_EQ(again, buffer);
        EXPECT_EQ(again->fn_nLength(), 0u);
        EXPECT_EQ(again->fn_nCursor(), 0u);
        if (c.bKeepsArea) {
            EXPECT_EQ(again->fn_nCapacity(), capacity);
            EXPECT_EQ(again->fn_pData(), area);
        } else {
            EXPECT_LE(again->fn_nCapacity(), BUFFER_KEEP_LIMIT);
        }
        // Either way it is usable again.
        ASSERT_TRUE(again->fn_bAppendBytes("abc", 3));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(again->fn_pData()), 3), "abc");
        list.fn_vPutBuffer(again);
    }
}

namespace {
struct CountingCont : CPacketCont {
    std::string sNote = std::string(64, 'n'); // a member that owns heap memory
};
using CountingPacket = CPacket<CountingCont>;
} // namespace

TEST(Packet, ExtraReferenceReturnsBothBuffersExactlyOnce) {
    CBufferFreeList& holders = g_pPacketBufferManager->fn_rHolderList();
    CBufferFreeList& contents = g_pPacketBufferManager->fn_rContentList();
    // Creating and releasing one packet first means a block added on first use cannot skew the
    // free counts read next.
    CountingPacket* warm = CountingPacket::fn_pCreate(); // makes sure both lists have blocks
    ASSERT_NE(warm, nullptr);
    warm->fn_vRelease();
    size_t freeHolders = holders.fn_nFreeCount();
    size_t freeContents = contents.fn_nFreeCount();

    CountingPacket* packet = CountingPacket::fn_pCreate();
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->fn_nRefCount(), 1);
    EXPECT_EQ(holders.fn_nFreeCount(), freeHolders - 1);
    EXPECT_EQ(contents.fn_nFreeCount(), freeContents - 1);
    packet->fn_pContent()->fn_bAppendText("payload");

    // While the extra reference is held, the first release leaves both counts unchanged. Only the
    // release that drops the count to zero returns one holder and one content buffer.
    EXPECT_EQ(packet->fn_pAddRef(), packet);
    packet->fn_vRelease();
    EXPECT_EQ(holders.fn_nFreeCount(), freeHolders - 1);
    EXPECT_EQ(contents.fn_nFreeCount(), freeContents - 1);
    packet->fn_vRelease();
    EXPECT_EQ(holders.fn_nFreeCount(), freeHolders);
    EXPECT_EQ(contents.fn_nFreeCount(), freeContents);

    // The next packet reuses the content buffer, cleared.
    CountingPacket* next = CountingPacket::fn_pCreate();
    EXPECT_EQ(next->fn_pContent()->fn_nLength(), 0u);
    next->fn_vRelease();
}
