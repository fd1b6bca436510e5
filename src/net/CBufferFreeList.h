// A thread-safe last-in first-out list of free byte buffers. It grows by blocks of
// 256 buffers. A buffer that comes back keeps the area it grew to up to
// BUFFER_KEEP_LIMIT bytes; a larger area is freed.
#pragma once

#include "CByteBuffer.h"

#include <memory>
#include <mutex>
#include <vector>

class CBufferFreeList {
public:
    CBufferFreeList() = default;
    ~CBufferFreeList();
    CBufferFreeList(const CBufferFreeList&) = delete;
    CBufferFreeList& operator=(const CBufferFreeList&) = delete;

    void fn_vInit();
    // A cleared buffer, or null when no block could be allocated.
    [[nodiscard]] CByteBuffer* fn_pGetBuffer();
    // Gives a buffer back (freeing an area above BUFFER_KEEP_LIMIT); null and buffers
    // already in the list are ignored.
    void fn_vPutBuffer(CByteBuffer* buffer);
    void fn_vPurge();

    size_t fn_nFreeCount();
    size_t fn_nBlockCount();

private:
    std::mutex m_mxList;
    bool m_bInitialised = false;
    CByteBuffer* m_pHead = nullptr;
    size_t m_nFree = 0;
    std::vector<std::unique_ptr<CByteBuffer[]>> m_vBlocks;
};
