// The connection to the program server: on connect it sends the handshake, the
// local address, the table changes and the usage records; then it answers torrent
// requests until the server closes it or asks it to close.
#pragma once

#include "CConnection.h"

#include <atomic>
#include <cstdint>

class CByteBuffer;
class CProgClientConnPool;

class CProgClientConnection : public CConnection {
public:
    explicit CProgClientConnection(CProgClientConnPool* pool);

    bool fn_bEncodePacket(CByteBuffer* sendBuffer, CIntfPacket* packet) override;
    CIntfPacket* fn_pDecodePacket(CByteBuffer* recvBuffer) override;
    bool fn_bOnPacket(CIntfPacket* packet) override;
    bool fn_bOnConnected() override;
    // A connection that never got to send its state gives its changes back.
    void fn_vOnClose() override;

private:
    // Sends one message whose payload `fill` appends.
    template <class Fill> bool fn_bSendMessage(int32_t type, Fill fill);
    void fn_vAnswerTorrentRequest(const CByteBuffer& payload);
    size_t fn_nWaitingToSend();

    CProgClientConnPool* m_pProgPool;
    std::atomic<bool> m_bHandshakeSent{false};
};
