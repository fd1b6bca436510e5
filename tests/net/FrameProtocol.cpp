/*
 * Connection hooks of a length-prefixed frame protocol: encoding writes a 4-byte big-endian length
 * before the content, decoding waits for a whole frame and moves it into a new packet, and the
 * packet handler records what it saw in the shared FrameSink, optionally echoing or refusing. Open
 * and close counts go to the same sink, and two helpers build a packet or its raw wire bytes.
 */
#include "FrameProtocol.h"

#include "CBufferGuard.h"
#include "CByteBuffer.h"

#include <arpa/inet.h>
#include <cstring>

bool CFrameConnection::fn_bEncodePacket(CByteBuffer* sendBuffer, CIntfPacket* packet) {
    CByteBuffer* content = static_cast<FramePacket*>(packet)->fn_pContent();
    return sendBuffer->fn_bAppendU32BE(static_cast<uint32_t>(content->fn_nLength())) &&
           sendBuffer->fn_bAppendBuffer(content);
}

CIntfPacket* CFrameConnection::fn_pDecodePacket(CByteBuffer* recvBuffer) {
    uint32_t length = 0;
    // The sum is taken in size_t so a length near 2^32 cannot wrap; a length of 5 needs 9 buffered
    // bytes before anything is taken.
    if (!recvBuffer->fn_bSetCursor(0) || !recvBuffer->fn_bPeekU32BE(length) ||
        recvBuffer->fn_nLength() < 4 + size_t{length})
        return nullptr;
    FramePacket* packet = FramePacket::fn_pCreate();
    if (!packet)
        return nullptr;
    if (!recvBuffer->fn_bSetCursor(4) || !recvBuffer->fn_bReadInto(packet->fn_pContent(), length)) {
        packet->fn_vRelease();
        return nullptr;
    }
    // The frame leaves the receive buffer only after its content has been copied.
    recvBuffer->fn_bDiscard(4 + size_t{length});
    return packet;
}

bool CFrameConnection::fn_bOnPacket(CIntfPacket* packet) {
    CByteBuffer* content = static_cast<FramePacket*>(packet)->fn_pContent();
    m_pSink->nFrameBytes += content->fn_nLength();
    if (m_pSink->bKeepFrames) {
        std::string payload(reinterpret_cast<const char*>(content->fn_pData()),
                            content->fn_nLength());
        std::lock_guard<std::mutex> guard(m_pSink->mx);
        m_pSink->vFrames.push_back(payload);
    }
    // A handler may use its own connection's buffers: the receive mutex is free here.
    { CRecvBufferGuard guard(*this); }
    ++m_pSink->nRecvLockFreeInHandler;
    if (m_pSink->bEcho)
        fn_bSendPacket(packet);
    return !m_pSink->bRefuse;
}

bool CFrameConnection::fn_bOnConnected() {
    ++m_pSink->nConnected;
    return true;
}

void CFrameConnection::fn_vOnClose() {
    ++m_pSink->nClosed;
    if (fn_pGetPool()->fn_bIsClosing())
        ++m_pSink->nClosedWithPool;
}

FramePacket* fn_pMakeFrame(const std::string& payload) {
    FramePacket* packet = FramePacket::fn_pCreate();
    packet->fn_pContent()->fn_bAppendBytes(payload.data(), payload.size());
    return packet;
}

// htonl puts the length in network order: "abc" yields 00 00 00 03 followed by abc.
std::string fn_sFrameBytes(const std::string& payload) {
    std::string bytes(4, '\0');
    uint32_t length = htonl(static_cast<uint32_t>(payload.size()));
    std::memcpy(bytes.data(), &length, 4);
    return bytes + payload;
}
