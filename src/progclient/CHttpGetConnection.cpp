/*
 * Drives one plain HTTP/1.0 GET. The request goes out as a single packet once connected,
 * fn_bEncodePacket copies that packet's bytes into the send buffer, and each timer tick checks the
 * exchange against its time limit. A failure is recorded once in an atomic flag that subclasses
 * read through fn_bFailed.
 */
#include "CHttpGetConnection.h"

#include "CByteBuffer.h"
#include "CPacket.h"
#include "CTimeService.h"
#include "Diagnostics.h"

CHttpGetConnection::CHttpGetConnection(CConnectionsPool* pool, std::string url)
    : CConnection(pool), m_sUrl(std::move(url)) {}

bool CHttpGetConnection::fn_bOnConnected() {
    CPacket<CPacketCont>* packet = CPacket<CPacketCont>::fn_pCreate();
    if (!packet)
        return false;
    const std::string request = "GET " + m_sUrl + " HTTP/1.0\r\nConnection: Close\r\n\r\n";
    bool sent = packet->fn_pContent()->fn_bAppendBytes(request.data(), request.size()) &&
                fn_bSendPacket(packet);
    // This reference is released whether or not the send went through.
    packet->fn_vRelease();
    return sent;
}

bool CHttpGetConnection::fn_bEncodePacket(CByteBuffer* sendBuffer, CIntfPacket* packet) {
    // Every packet sent here is made as in fn_bOnConnected, so the cast holds.
    return sendBuffer->fn_bAppendBuffer(static_cast<CPacket<CPacketCont>*>(packet)->fn_pContent());
}

bool CHttpGetConnection::fn_bOnTimer() {
    // Measured from the start of the connect: at exactly 60000 ms the exchange may still run, and
    // at 60001 it fails.
    if (fn_nNowMillis() - fn_nConnectStartTime() <= HTTP_EXCHANGE_LIMIT_MS)
        return true;
    fn_vFail("no complete answer within 60 s");
    return false;
}

void CHttpGetConnection::fn_vFail(const char* reason) {
    // Only the first failure prints; later calls still close.
    if (!m_bFailed.exchange(true))
        fn_vPrintDiag(DIAG_ENGINE, "http exchange dropped (%s): %s\n", reason, m_sUrl.c_str());
    fn_vClose();
}
