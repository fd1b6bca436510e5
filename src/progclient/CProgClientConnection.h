// The connection to the program server: on connect it sends the handshake, the
// local address, the table changes and the usage records; then it answers torrent
// requests until the server closes it or asks it to close.
#pragma once

#include "CConnection.h"
#include "ProgServerFrames.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CByteBuffer;
class CProgClientConnPool;

class CProgClientConnection : public CConnection {
public:
    explicit CProgClientConnection(CProgClientConnPool* pool);

    bool fn_bEncodePacket(CByteBuffer* sendBuffer, CIntfPacket* packet) override;
    CIntfPacket* fn_pDecodePacket(CByteBuffer* recvBuffer) override;
    bool fn_bOnPacket(CIntfPacket* packet) override;
    bool fn_bOnConnected() override;
    // A contact still open PROGSERVER_CONTACT_LIMIT_MS after it started ends as
    // failed, so that a server that never closes cannot hold off later contacts.
    bool fn_bOnTimer() override;
    // A connection that never got to send its state has the pool rebuild its
    // changes; one whose state did not leave completely gives that state back.
    // Either way the pool then learns that its contact ended.
    void fn_vOnClose() override;

private:
    // The table changes and usage records this contact took from the pool: held
    // until every byte of them left the send buffer, so that a contact that fails
    // first hands them back for the next one.
    enum class StateDelivery { NOTHING_TAKEN, SENDING, DELIVERED };

    // Marks the state delivered when the send buffer is empty (the state went into
    // it before anything else): when the server sends a message, and when the
    // connection ends other than by an error.
    void fn_vNoteStateSent();
    // Sends one message whose payload `fill` appends.
    template <class Fill> bool fn_bSendMessage(int32_t type, Fill fill);
    void fn_vAnswerTorrentRequest(const CByteBuffer& payload);
    size_t fn_nWaitingToSend();

    CProgClientConnPool* m_pProgPool;
    int64_t m_nStartedMs;
    std::vector<ProgramChange> m_vTakenChanges;
    std::string m_sTakenReport;
    // Set to SENDING after the taken state is queued, so whoever reads SENDING
    // sees the taken state complete.
    std::atomic<StateDelivery> m_eDelivery{StateDelivery::NOTHING_TAKEN};
};
