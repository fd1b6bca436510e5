#include "CProgListConnection.h"

#include "CBufferGuard.h"
#include "CByteBuffer.h"
#include "CProgListPool.h"
#include "CTorrentFetchWaiter.h"
#include "Diagnostics.h"
#include "HttpBodyLength.h"
#include "HttpResponse.h"

CProgListConnection::CProgListConnection(CProgListPool* pool, std::string url)
    : CHttpGetConnection(pool, std::move(url)), m_pListPool(pool), m_eMode(MODE_PAGE) {}

CProgListConnection::CProgListConnection(CProgListPool* pool, std::string url,
                                         std::string destination,
                                         std::shared_ptr<CTorrentFetchWaiter> waiter)
    : CHttpGetConnection(pool, std::move(url)), m_pListPool(pool), m_eMode(MODE_TORRENT),
      m_sDestination(std::move(destination)), m_pWaiter(std::move(waiter)) {}

bool CProgListConnection::fn_bStart(const std::string& host, uint16_t port) {
    m_bStarted = fn_bConnect(host.c_str(), port);
    return m_bStarted;
}

CIntfPacket* CProgListConnection::fn_pDecodePacket(CByteBuffer* recvBuffer) {
    if (recvBuffer->fn_nLength() > HTTP_HEAD_MAX + fn_nMaxBody())
        fn_vFail("response too large");
    return nullptr;
}

void CProgListConnection::fn_vOnClose() {
    CProgListPool* pool = m_pListPool;
    if (!pool->fn_bIsClosing() && m_bStarted) {
        // What a connection ended by an error (a reset) received may be cut anywhere.
        if (!fn_bFailed() && fn_eEndReason() != ConnectionEnd::Error) {
            CRecvBufferGuard guard(*this);
            CByteBuffer* buffer = guard.fn_pBuffer();
            std::string_view bytes;
            if (buffer && buffer->fn_nLength() > 0)
                bytes = std::string_view(reinterpret_cast<const char*>(buffer->fn_pData()),
                                         buffer->fn_nLength());
            fn_vHandleResponse(pool, bytes);
        }
        if (m_eMode == MODE_PAGE)
            pool->fn_vPageDone();
    }
    // A torrent download ends here whether or not it delivered: a caller still
    // waiting learns of the failure at once instead of waiting out its limit.
    if (m_eMode == MODE_TORRENT)
        m_pWaiter->fn_vFail();
}

void CProgListConnection::fn_vHandleResponse(CProgListPool* pool, std::string_view bytes) {
    HttpResponse response;
    // A body that is not whole against its Content-Length is as unusable as no body.
    if (!fn_bParseHttpResponse(bytes, HTTP_HEAD_MAX, response) ||
        (response.nStatus == 200 && !response.bHasBody) ||
        !fn_bBodyIsWhole(bytes.substr(0, bytes.size() - response.body.size()),
                         response.body.size())) {
        fn_vPrintDiag(DIAG_ENGINE, "http parse error!\n");
        return;
    }
    if (response.nStatus != 200)
        return;
    if (response.body.size() > fn_nMaxBody()) {
        fn_vFail("response too large");
        return;
    }
    if (m_eMode == MODE_PAGE)
        pool->fn_vTakePage(response.body);
    else
        m_pWaiter->fn_bDeliver(m_sDestination, response.body);
}
