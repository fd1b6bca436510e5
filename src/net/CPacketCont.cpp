/*
 * Lends a packet container its content buffer from the shared manager and gives it back; acquiring
 * twice keeps the first buffer, and releasing with none held only clears the pointer.
 */
#include "CPacket.h"

CByteBuffer* CPacketCont::fn_pAcquire() {
    if (!m_pContent && g_pPacketBufferManager)
        m_pContent = g_pPacketBufferManager->fn_pGetContent();
    return m_pContent;
}

void CPacketCont::fn_vReleaseContent() {
    if (m_pContent && g_pPacketBufferManager)
        g_pPacketBufferManager->fn_vPutContent(m_pContent);
    m_pContent = nullptr;
}
