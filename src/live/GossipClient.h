// One gossip connection. Messages for an outgoing connection that is not yet
// established wait in a queue and follow the handshake once it is.
#pragma once

#include "CConnection.h"
#include "PeerAddress.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class GossipClientsMgr;

// Messages a connection queues while it connects; later ones are dropped.
inline constexpr size_t GOSSIP_QUEUE_MAX = 64;

class GossipClient : public CConnection {
public:
    explicit GossipClient(GossipClientsMgr* pool);

    bool fn_bEncodePacket(CByteBuffer* sendBuffer, CIntfPacket* packet) override;
    CIntfPacket* fn_pDecodePacket(CByteBuffer* recvBuffer) override;
    bool fn_bOnPacket(CIntfPacket* packet) override;
    bool fn_bOnConnected() override;
    void fn_vOnClose() override;

    // Sends now when established, else queues.
    void Send(uint8_t type, const std::string& payload);
    // The address this connection was opened to, or the remote end of an accepted one.
    PeerAddress GetPeerAddress();
    // Marks the connection as opened by this node to `address`, before it connects.
    void SetPeerAddress(const PeerAddress& address);

private:
    bool fn_bSendNow(uint8_t type, const std::string& payload);

    GossipClientsMgr* m_pMgr;
    std::mutex m_mxQueue;
    bool m_bEstablished = false;
    // Opened by this node to a known address: messages wait for the handshake.
    bool m_bDialled = false;
    std::vector<std::pair<uint8_t, std::string>> m_vQueue;
    PeerAddress m_cPeer;
};
