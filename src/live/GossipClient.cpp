/*
 * Carries one gossip connection. Outgoing messages are framed like the distribution messages, and
 * received ones go to the manager's OnMessage. Send either writes at once or, for a connection
 * this node dialled that has not finished connecting, holds the message under m_mxQueue.
 * fn_bOnConnected then sends the handshake followed by the queue in order. GetPeerAddress reports
 * the dialled address when one was set, so the manager can match connections to overlay members.
 */
#include "GossipClient.h"

#include "CByteBuffer.h"
#include "Diagnostics.h"
#include "DiveWire.h"
#include "FramedMessages.h"
#include "GossipClientsMgr.h"
#include "GossipPacket.h"

GossipClient::GossipClient(GossipClientsMgr* pool) : CConnection(pool), m_pMgr(pool) {}

bool GossipClient::fn_bEncodePacket(CByteBuffer* sendBuffer, CIntfPacket* packet) {
    return fn_bEncodeFramedMessage<GossipPacket>(*sendBuffer, packet);
}

CIntfPacket* GossipClient::fn_pDecodePacket(CByteBuffer* recvBuffer) {
    return fn_pDecodeFramedMessage<GossipPacket>(*this, *recvBuffer, "gossip");
}

bool GossipClient::fn_bOnPacket(CIntfPacket* packet) {
    auto* message = static_cast<GossipPacket*>(packet);
    const CByteBuffer* content = message->fn_pContent();
    m_pMgr->OnMessage(this, message->fn_rCont().m_nType, content->fn_pData(),
                      content->fn_nLength());
    return true;
}

bool GossipClient::fn_bSendNow(uint8_t type, const std::string& payload) {
    GossipPacket* packet = GossipPacket::fn_pCreate();
    if (!packet)
        return false;
    packet->fn_rCont().m_nType = type;
    const bool sent = packet->fn_pContent()->fn_bAppendBytes(payload.data(), payload.size()) &&
                      fn_bSendPacket(packet);
    // The packet is released here whether or not it was sent.
    packet->fn_vRelease();
    return sent;
}

void GossipClient::Send(uint8_t type, const std::string& payload) {
    {
        std::lock_guard<std::mutex> guard(m_mxQueue);
        // Accepted connections, which were never dialled, never queue. A full queue drops the
        // message without a trace.
        if (!m_bEstablished && m_bDialled) {
            if (m_vQueue.size() < GOSSIP_QUEUE_MAX)
                m_vQueue.emplace_back(type, payload);
            return;
        }
    }
    (void)fn_bSendNow(type, payload);
}

bool GossipClient::fn_bOnConnected() {
    std::vector<std::pair<uint8_t, std::string>> queued;
    {
        std::lock_guard<std::mutex> guard(m_mxQueue);
        m_bEstablished = true;
        // The flag is set and the queue taken in one locked step. A concurrent Send therefore
        // either lands in the swapped queue or goes straight to fn_bSendNow, and nothing is left
        // behind in m_vQueue.
        queued.swap(m_vQueue);
    }
    // The handshake goes out before any queued message. If it cannot be sent, the queued messages
    // are not sent either.
    if (!fn_bSendNow(GOSSIP_HANDSHAKE, std::string(GOSSIP_HANDSHAKE_TEXT)))
        return false;
    for (const auto& [type, payload] : queued)
        (void)fn_bSendNow(type, payload);
    return true;
}

void GossipClient::fn_vOnClose() {
    // While the manager is closing, closed connections are not reported to the views.
    if (m_pMgr->fn_bIsClosing())
        return;
    m_pMgr->OnClosed(GetPeerAddress());
}

PeerAddress GossipClient::GetPeerAddress() {
    std::lock_guard<std::mutex> guard(m_mxQueue);
    if (m_bDialled)
        return m_cPeer;
    PeerAddress remote;
    fn_vGetRemoteAddress(remote.sAddress, remote.usPort);
    return remote;
}

void GossipClient::SetPeerAddress(const PeerAddress& address) {
    std::lock_guard<std::mutex> guard(m_mxQueue);
    m_cPeer = address;
    m_bDialled = true;
}
