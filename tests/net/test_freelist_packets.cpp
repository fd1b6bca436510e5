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
    EXPECT_EQ(list.fn_nBlockCount(), 2u);
    EXPECT_EQ(list.fn_nFreeCount(), 255u);
    for (CByteBuffer* buffer : taken)
        list.fn_vPutBuffer(buffer);
    EXPECT_EQ(list.fn_nFreeCount(), 512u);
    // A buffer given back twice is counted once.
    list.fn_vPutBuffer(taken.front());
    list.fn_vPutBuffer(nullptr);
    EXPECT_EQ(list.fn_nFreeCount(), 512u);
}

TEST(BufferFreeList, AReturnedLargeBufferComesBackClearedWithItsArea) {
    CBufferFreeList list;
    list.fn_vInit();
    CByteBuffer* buffer = list.fn_pGetBuffer();
    ASSERT_TRUE(buffer->fn_bReserve(1 << 20));
    std::string bytes(1 << 20, 'z');
    buffer->fn_bAppendBytes(bytes.data(), bytes.size());
    ASSERT_TRUE(buffer->fn_bSetCursor(100));
    const uint8_t* area = buffer->fn_pData();
    size_t capacity = buffer->fn_nCapacity();
    list.fn_vPutBuffer(buffer);

    CByteBuffer* again = list.fn_pGetBuffer();
    EXPECT_EQ(again, buffer);
    EXPECT_EQ(again->fn_nLength(), 0u);
    EXPECT_EQ(again->fn_nCursor(), 0u);
    EXPECT_EQ(again->fn_nCapacity(), capacity);
    EXPECT_GE(again->fn_nCapacity(), size_t{1} << 20);
    EXPECT_EQ(again->fn_pData(), area);
    list.fn_vPutBuffer(again);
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
