/*
 * Free buffers are chained through their own next-free field, newest first. The arrays they live
 * in stay owned by the block vector until purged or destroyed. Each buffer's free flag stops a
 * second give-back from linking it twice.
 */
#include "CBufferFreeList.h"

#include "basicconfig.h"

#include <new>

CBufferFreeList::~CBufferFreeList() {
    fn_vPurge();
}

void CBufferFreeList::fn_vInit() {
    std::lock_guard<std::mutex> guard(m_mxList);
    m_bInitialised = true;
}

CByteBuffer* CBufferFreeList::fn_pGetBuffer() {
    CByteBuffer* buffer;
    {
        std::lock_guard<std::mutex> guard(m_mxList);
        if (!m_pHead) {
            // The nothrow allocation makes an exhausted heap yield null instead of an exception.
            std::unique_ptr<CByteBuffer[]> block(new (std::nothrow) CByteBuffer[BUFFER_BLOCK_SIZE]);
            if (!block)
                return nullptr;
            for (size_t i = 0; i < BUFFER_BLOCK_SIZE; ++i) {
                block[i].m_pNextFree = m_pHead;
                block[i].m_bFree = true;
                m_pHead = &block[i];
            }
            m_nFree += BUFFER_BLOCK_SIZE;
            m_vBlocks.push_back(std::move(block));
        }
        buffer = m_pHead;
        m_pHead = buffer->m_pNextFree;
        buffer->m_bFree = false;
        --m_nFree;
    }
    // Clearing happens after the lock is dropped, as the buffer is already out of the list.
    buffer->fn_vClear();
    return buffer;
}

void CBufferFreeList::fn_vPutBuffer(CByteBuffer* buffer) {
    if (!buffer)
        return;
    std::lock_guard<std::mutex> guard(m_mxList);
    if (buffer->m_bFree)
        return;
    buffer->fn_vReleaseAreaAbove(BUFFER_KEEP_LIMIT);
    buffer->m_bFree = true;
    buffer->m_pNextFree = m_pHead;
    m_pHead = buffer;
    ++m_nFree;
}

void CBufferFreeList::fn_vPurge() {
    std::lock_guard<std::mutex> guard(m_mxList);
    // Freeing the blocks frees every buffer in them, whether handed out or not.
    m_vBlocks.clear();
    m_pHead = nullptr;
    m_nFree = 0;
}

size_t CBufferFreeList::fn_nFreeCount() {
    std::lock_guard<std::mutex> guard(m_mxList);
    return m_nFree;
}

size_t CBufferFreeList::fn_nBlockCount() {
    std::lock_guard<std::mutex> guard(m_mxList);
    return m_vBlocks.size();
}
