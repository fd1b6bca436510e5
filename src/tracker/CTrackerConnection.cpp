/*
 * Runs one announce per connection: after fn_vSetTarget, fn_bStart connects and fn_bOnConnected
 * sends the formatted GET. The reply then piles up in the receive buffer until the tracker closes
 * the connection. fn_vOnClose classifies the bytes, and fn_vHandleResponse either reads peers from
 * a body or carries the target on to a fresh connection for a redirect. Ending paths go through
 * fn_vFinish, whose atomic flag lets the pool hear from each connection at most once. m_bFailed
 * carries timeouts and oversize replies from the I/O callbacks to the close handler.
 */
#include "CTrackerConnection.h"

#include "CBufferGuard.h"
#include "CByteBuffer.h"
#include "CTimeService.h"
#include "CTrackerConnectionsPool.h"
#include "CTrackerModuleVar.h"
#include "CTrackerPacketCont.h"
#include "TrackerResponse.h"

CTrackerConnection::CTrackerConnection(CTrackerConnectionsPool* pool)
    : CConnection(pool), m_pTrackerPool(pool) {}

void CTrackerConnection::fn_vSetTarget(int32_t id, const PeerAddress& tracker,
                                       const PeerAddress& local, const InfoHash& infoHash,
                                       int redirects) {
    m_nTargetId = id;
    m_cTracker = tracker;
    m_cLocal = local;
    m_aInfoHash = infoHash;
    m_nRedirects = redirects;
}

bool CTrackerConnection::fn_bStart() {
    return fn_bConnect(m_cTracker.sAddress.c_str(), m_cTracker.usPort);
}

void CTrackerConnection::fn_vFinish(std::vector<PeerAddress> peers) {
    // exchange returns the old value, so only the first of several ending calls reports to the
    // pool; later ones do nothing.
    if (!m_bFinished.exchange(true))
        m_pTrackerPool->fn_vOnAnnounceDone(m_nTargetId, std::move(peers));
}

bool CTrackerConnection::fn_bEncodePacket(CByteBuffer* sendBuffer, CIntfPacket* packet) {
    CByteBuffer* content = static_cast<CTrackerPacket*>(packet)->fn_pContent();
    return sendBuffer->fn_bAppendBuffer(content);
}

// Nothing is cut off while the response arrives; only its size is watched.
CIntfPacket* CTrackerConnection::fn_pDecodePacket(CByteBuffer* recvBuffer) {
    // Past TRACKER_MAX_RESPONSE the reply is abandoned. Returning nullptr on every call leaves the
    // bytes in the buffer for fn_vOnClose.
    if (recvBuffer->fn_nLength() > TRACKER_MAX_RESPONSE) {
        m_bFailed = true;
        fn_vClose();
    }
    return nullptr;
}

bool CTrackerConnection::fn_bOnTimer() {
    // Example: connected at 1000 ms, a tick at 31000 still waits (30000 elapsed), while one at
    // 31001 marks the announce failed.
    if (fn_nNowMillis() - fn_nConnectStartTime() <= ANSWER_TIMEOUT_MS)
        return true;
    m_bFailed = true;
    return false;
}

bool CTrackerConnection::fn_bOnConnected() {
    CTrackerPacket* packet = CTrackerPacket::fn_pCreate();
    if (!packet)
        return false;
    const std::string request =
        fn_sFormatRequest(m_cTracker, m_cLocal, m_aInfoHash.data(), m_pTrackerPool->fn_pGetPeerId(),
                          g_nMAX_HOST_WANTED_PERREQUEST.load());
    // The packet is released whether or not sending worked; false when the request could not be
    // appended or sent.
    bool sent = packet->fn_pContent()->fn_bAppendBytes(request.data(), request.size()) &&
                fn_bSendPacket(packet);
    packet->fn_vRelease();
    return sent;
}

void CTrackerConnection::fn_vOnClose() {
    // Responses arriving while the pool is being destroyed are ignored.
    if (m_pTrackerPool->fn_bIsClosing() || m_bFinished)
        return;
    CTimeService::fn_pGet()->fn_vSleep(50000);
    if (m_bFailed) {
        fn_vFinish({});
        return;
    }
    std::string content;
    TrackerResponseKind kind = TRACKER_RESPONSE_INVALID;
    {
        // The receive buffer is read only while the guard is held; copying into content lets the
        // packet be built after the guard is gone.
        CRecvBufferGuard guard(*this);
        if (CByteBuffer* buffer = guard.fn_pBuffer())
            kind = fn_nReadTrackerHttp(buffer->fn_pData(), buffer->fn_nLength(), content);
    }
    // An unreadable reply ends the target with no peers.
    CTrackerPacket* packet =
        kind == TRACKER_RESPONSE_INVALID ? nullptr : CTrackerPacket::fn_pCreate();
    if (!packet) {
        fn_vFinish({});
        return;
    }
    packet->fn_rCont().m_nKind = kind;
    packet->fn_pContent()->fn_bAppendBytes(content.data(), content.size());
    fn_vHandleResponse(packet);
    packet->fn_vRelease();
}

bool CTrackerConnection::fn_bOnPacket(CIntfPacket* received) {
    fn_vHandleResponse(static_cast<CTrackerPacket*>(received));
    return true;
}

void CTrackerConnection::fn_vHandleResponse(CTrackerPacket* packet) {
    CByteBuffer* content = packet->fn_pContent();
    std::string text(reinterpret_cast<const char*>(content->fn_pData()), content->fn_nLength());
    std::vector<PeerAddress> peers;
    switch (packet->fn_rCont().m_nKind) {
    case TRACKER_RESPONSE_BODY:
        fn_vReadTrackerBody(text, peers);
        fn_vFinish(std::move(peers));
        return;
    case TRACKER_RESPONSE_REDIRECT: {
        // Each hop carries m_nRedirects + 1, so the connection reached after five redirects
        // refuses a sixth and finishes empty.
        if (m_nRedirects >= MAX_REDIRECTS)
            break;
        PeerAddress redirect;
        fn_bParseTrackerUrl(text, redirect.sAddress, redirect.usPort);
        auto* next = static_cast<CTrackerConnection*>(m_pTrackerPool->fn_pCreateConnection());
        next->fn_vSetTarget(m_nTargetId, redirect, m_cLocal, m_aInfoHash, m_nRedirects + 1);
        // The announce goes on on the new connection; this one is done with it.
        m_bFinished = true;
        // If the new connect cannot start, the new connection frees the target, since this one no
        // longer reports.
        if (next->fn_bStart()) {
            m_pTrackerPool->fn_vAddConnection(next);
        } else {
            next->fn_vFinish({});
            next->fn_vDestroy();
        }
        return;
    }
    default:
        break;
    }
    fn_vFinish({});
}
