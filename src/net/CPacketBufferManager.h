// The two free lists packets are made of: holder buffers, in which packet objects
// live, and content buffers, which carry their bytes.
#pragma once

#include "CBufferFreeList.h"

class CPacketBufferManager {
public:
    void fn_vInit();
    // A holder buffer with room for n bytes, or null.
    [[nodiscard]] CByteBuffer* fn_pGetHolder(size_t n);
    [[nodiscard]] CByteBuffer* fn_pGetContent() { return m_cContentList.fn_pGetBuffer(); }
    void fn_vPutHolder(CByteBuffer* buffer) { m_cHolderList.fn_vPutBuffer(buffer); }
    void fn_vPutContent(CByteBuffer* buffer) { m_cContentList.fn_vPutBuffer(buffer); }

    CBufferFreeList& fn_rHolderList() { return m_cHolderList; }
    CBufferFreeList& fn_rContentList() { return m_cContentList; }

private:
    CBufferFreeList m_cHolderList;
    CBufferFreeList m_cContentList;
};
