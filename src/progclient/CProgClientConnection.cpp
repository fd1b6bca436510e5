/*
 * Frames messages to and from the program server and drives one contact. On connect it queues the
 * handshake, the local address, and the changes and report it takes from the pool, then it answers
 * torrent requests. m_eDelivery moves from NOTHING_TAKEN to SENDING once the taken state is
 * queued, and to DELIVERED once the send buffer is seen empty. On close that state decides whether
 * the pool rebuilds its changes, gets the state back, or keeps nothing.
 */
#include "CProgClientConnection.h"

#include "CBufferGuard.h"
#include "CByteBuffer.h"
#include "CProgClientConnPool.h"
#include "CTimeService.h"
#include "CTrackerPacketCont.h"
#include "Diagnostics.h"
#include "InfoHash.h"
#include "ProgClientLimits.h"
#include "ProgServerFrames.h"

#include <cstring>

CProgClientConnection::CProgClientConnection(CProgClientConnPool* pool)
    : CConnection(pool), m_pProgPool(pool), m_nStartedMs(fn_nNowMillis()) {}

bool CProgClientConnection::fn_bOnTimer() {
    // Age counts from construction, not from the connect. At exactly the limit the base tick still
    // runs; only beyond it does the tick return false.
    if (fn_nNowMillis() - m_nStartedMs <= PROGSERVER_CONTACT_LIMIT_MS)
        return CConnection::fn_bOnTimer();
    fn_vPrintDiag(DIAG_ENGINE, "program server contact not finished in %d s, closed\n",
                  static_cast<int>(PROGSERVER_CONTACT_LIMIT_MS / 1000));
    return false;
}

bool CProgClientConnection::fn_bEncodePacket(CByteBuffer* sendBuffer, CIntfPacket* packet) {
    auto* message = static_cast<CTrackerPacket*>(packet);
    return fn_bAppendProgFrame(*sendBuffer, static_cast<uint8_t>(message->fn_rCont().m_nKind),
                               *message->fn_pContent());
}

CIntfPacket* CProgClientConnection::fn_pDecodePacket(CByteBuffer* recvBuffer) {
    uint8_t type = 0;
    uint32_t payloadSize = 0;
    // An incomplete head leaves the buffer untouched, so later bytes can complete the frame.
    switch (fn_eReadProgFrameHead(recvBuffer->fn_pData(), recvBuffer->fn_nLength(), PROG_FRAME_MAX,
                                  type, payloadSize)) {
    case PROG_FRAME_INCOMPLETE:
        return nullptr;
    case PROG_FRAME_BAD:
        fn_vPrintDiag(DIAG_ENGINE,
                      "program server frame refused: its length is 0 or beyond %zu bytes\n",
                      PROG_FRAME_MAX);
        // A bad length cannot be resynchronised, so every buffered byte is dropped and the
        // connection closed.
        recvBuffer->fn_vClear();
        fn_vClose();
        return nullptr;
    case PROG_FRAME_COMPLETE:
        break;
    }
    CTrackerPacket* packet = CTrackerPacket::fn_pCreate();
    if (!packet)
        return nullptr;
    packet->fn_rCont().m_nKind = type;
    // The payload begins 5 bytes in, and the frame is discarded only after the copy succeeded, so
    // a failed copy leaves it buffered; for payloadSize 100, 105 bytes are discarded.
    if (!packet->fn_pContent()->fn_bAppendBytes(recvBuffer->fn_pData() + 5, payloadSize)) {
        packet->fn_vRelease();
        return nullptr;
    }
    recvBuffer->fn_bDiscard(5 + size_t{payloadSize});
    return packet;
}

bool CProgClientConnection::fn_bOnPacket(CIntfPacket* packet) {
    // Any message from the server is the moment the send buffer is checked for delivery of the
    // taken state.
    fn_vNoteStateSent();
    auto* message = static_cast<CTrackerPacket*>(packet);
    switch (message->fn_rCont().m_nKind) {
    case PROG_MSG_TORRENT_REQUEST:
        fn_vAnswerTorrentRequest(*message->fn_pContent());
        break;
    case PROG_MSG_CLOSE:
        fn_vClose();
        break;
    default:
        break;
    }
    fn_vPrintDiag(DIAG_ENGINE, "********************************\n");
    return true;
}

// The packet is released here whether or not it was sent; a fill that fails skips the send.
template <class Fill> bool CProgClientConnection::fn_bSendMessage(int32_t type, Fill fill) {
    CTrackerPacket* packet = CTrackerPacket::fn_pCreate();
    if (!packet)
        return false;
    packet->fn_rCont().m_nKind = type;
    bool sent = fill(*packet->fn_pContent()) && fn_bSendPacket(packet);
    packet->fn_vRelease();
    return sent;
}

bool CProgClientConnection::fn_bOnConnected() {
    bool sent = fn_bSendMessage(PROG_MSG_HANDSHAKE, [](CByteBuffer& payload) {
        return payload.fn_bAppendText(PROG_HANDSHAKE_TEXT);
    });
    std::string address;
    uint16_t port = 0;
    m_pProgPool->fn_vGetLocalAddress(address, port);
    sent = sent && fn_bSendMessage(PROG_MSG_LOCAL_ADDRESS, [&](CByteBuffer& payload) {
               return fn_bAppendLocalAddress(payload, address, port);
           });
    // From here on what was taken is this connection's to deliver or give back.
    m_vTakenChanges = m_pProgPool->fn_vTakeChanges();
    m_sTakenReport = m_pProgPool->fn_sTakeReport();
    // Once a send fails the later ones are skipped, but the state is still taken and marked
    // SENDING, so the close hands it back.
    sent = sent && fn_bSendMessage(PROG_MSG_CHANGES, [&](CByteBuffer& payload) {
               return fn_bAppendChanges(payload, m_vTakenChanges);
           });
    sent = sent && fn_bSendMessage(PROG_MSG_REPORT, [&](CByteBuffer& payload) {
               return fn_bAppendReport(payload, m_sTakenReport);
           });
    m_eDelivery = StateDelivery::SENDING;
    return sent;
}

void CProgClientConnection::fn_vNoteStateSent() {
    if (m_eDelivery != StateDelivery::SENDING)
        return;
    {
        CSendBufferGuard guard(*this);
        // A missing buffer counts as not delivered; the guard is dropped before the state changes.
        if (!guard.fn_pBuffer() || guard.fn_pBuffer()->fn_nLength() != 0)
            return;
    }
    StateDelivery sending = StateDelivery::SENDING;
    // The compare-exchange only turns SENDING into DELIVERED, so it never moves the state
    // backward.
    m_eDelivery.compare_exchange_strong(sending, StateDelivery::DELIVERED);
}

void CProgClientConnection::fn_vAnswerTorrentRequest(const CByteBuffer& payload) {
    for (const ProgramId& id : fn_vReadTorrentRequest(payload.fn_pData(), payload.fn_nLength())) {
        // The server must read what it asked for before it gets more.
        if (fn_nWaitingToSend() > PROG_SEND_BACKLOG_MAX) {
            fn_vPrintDiag(DIAG_ENGINE,
                          "torrent reply for %s dropped: the program server reads too slowly\n",
                          fn_sHashToHex(id).c_str());
            continue;
        }
        // Each requested id is answered as a video-on-demand record: the reply carries the id,
        // then the torrent, and when the pool has no torrent for it the fill fails and that id
        // gets no reply.
        ProgramRecord record;
        std::memcpy(record.aId, id.data(), id.size());
        record.nKind = PROGRAM_KIND_VOD;
        fn_bSendMessage(PROG_MSG_TORRENT_REPLY, [&](CByteBuffer& reply) {
            return reply.fn_bAppendBytes(id.data(), id.size()) &&
                   m_pProgPool->fn_bGetLProgTorrent(record, &reply);
        });
    }
    // The end marker follows every request, even when each id was dropped or left unanswered.
    fn_bSendMessage(PROG_MSG_TORRENT_END, [](CByteBuffer&) { return true; });
}

size_t CProgClientConnection::fn_nWaitingToSend() {
    CSendBufferGuard guard(*this);
    // Without a send buffer nothing counts as waiting.
    return guard.fn_pBuffer() ? guard.fn_pBuffer()->fn_nLength() : 0;
}

void CProgClientConnection::fn_vOnClose() {
    // While the pool itself is closing, nothing is rebuilt, given back or reported as ended.
    if (!m_pProgPool->fn_bIsClosing()) {
        // After an error (a reset) the server may not have read what left.
        if (fn_eEndReason() != ConnectionEnd::Error)
            fn_vNoteStateSent();
        switch (m_eDelivery.load()) {
        case StateDelivery::NOTHING_TAKEN:
            m_pProgPool->fn_vRebuildChanges();
            break;
        case StateDelivery::SENDING:
            m_pProgPool->fn_vGiveBack(std::move(m_vTakenChanges), std::move(m_sTakenReport));
            break;
        case StateDelivery::DELIVERED:
            break;
        }
        m_pProgPool->fn_vContactEnded();
    }
    fn_vPrintDiag(DIAG_ENGINE, "CProgClientConnection :: fn_vOnDropped\n");
}
