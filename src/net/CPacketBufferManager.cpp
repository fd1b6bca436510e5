/*
 * Initialises both free lists and hands out holder buffers with room for n bytes; a holder that
 * cannot reserve n goes back to its list, so a failure loses no buffer.
 */
#include "CPacketBufferManager.h"

void CPacketBufferManager::fn_vInit() {
    m_cContentList.fn_vInit();
    m_cHolderList.fn_vInit();
}

CByteBuffer* CPacketBufferManager::fn_pGetHolder(size_t n) {
    CByteBuffer* holder = m_cHolderList.fn_pGetBuffer();
    if (holder && !holder->fn_bReserve(n)) {
        m_cHolderList.fn_vPutBuffer(holder);
        return nullptr;
    }
    return holder;
}
