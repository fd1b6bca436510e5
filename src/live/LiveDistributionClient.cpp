/*
 * Runs one DIVE connection. It frames messages through the shared framed-message helpers,
 * dispatches each incoming type in fn_bOnPacket, and reports to the pool manager and its engine.
 * The connecting side sends the raw handshake and its Hello at once. The accepting side checks the
 * peer's Hello, may refuse or redirect, and otherwise answers with its own Hello. Both sides then
 * unchoke, register as handshaken and send a fresh buffer map. Peer fields sit under m_mxPeer and
 * flags and counters are atomics, while the timer ends silent or declined connections and keeps
 * buffer maps and header requests going.
 */
#include "LiveDistributionClient.h"

#include "CBufferGuard.h"
#include "CByteBuffer.h"
#include "CTimeService.h"
#include "Diagnostics.h"
#include "FramedMessages.h"
#include "LiveDistributionClientsMgr.h"
#include "LiveDistributionEngine.h"
#include "LiveDistributionPacket.h"

#include <cstring>
#include <string>
#include <thread>

namespace {
// Yields the thread between packets, so that one busy peer does not hold it.
void fn_vPauseBetweenPackets() {
    std::this_thread::sleep_for(std::chrono::microseconds(1));
}
} // namespace

// m_nCreatedMs starts the Hello wait that fn_bOnTimer measures.
LiveDistributionClient::LiveDistributionClient(LiveDistributionClientsMgr* pool)
    : CConnection(pool), m_pMgr(pool), m_nCreatedMs(fn_nNowMillis()) {}

void LiveDistributionClient::SetPeerRecord(const PeerRecord& record) {
    std::lock_guard<std::mutex> guard(m_mxPeer);
    m_cPeer = record;
}

PeerRecord LiveDistributionClient::GetPeerRecord() {
    std::lock_guard<std::mutex> guard(m_mxPeer);
    return m_cPeer;
}

PeerAddress LiveDistributionClient::GetPeerAddress() {
    std::lock_guard<std::mutex> guard(m_mxPeer);
    return PeerAddress{m_cPeer.fn_sAddress(), m_cPeer.usPort};
}

bool LiveDistributionClient::GetBufferMap(BufferMap& out) {
    std::lock_guard<std::mutex> guard(m_mxPeer);
    // out is overwritten even before any map has arrived, so callers must check the result.
    out = m_cPeerMap;
    return m_bHasPeerMap;
}

std::array<uint8_t, DIVE_ID_SIZE> LiveDistributionClient::GetThirdId() {
    std::lock_guard<std::mutex> guard(m_mxPeer);
    return m_aThirdId;
}

bool LiveDistributionClient::fn_bEncodePacket(CByteBuffer* sendBuffer, CIntfPacket* packet) {
    return fn_bEncodeFramedMessage<LiveDistributionPacket>(*sendBuffer, packet);
}

CIntfPacket* LiveDistributionClient::fn_pDecodePacket(CByteBuffer* recvBuffer) {
    return fn_pDecodeFramedMessage<LiveDistributionPacket>(*this, *recvBuffer, "distribution");
}

bool LiveDistributionClient::SendMessage(uint8_t type,
                                         const std::function<bool(CByteBuffer&)>& write) {
    LiveDistributionPacket* packet = LiveDistributionPacket::fn_pCreate();
    if (!packet)
        return false;
    packet->fn_rCont().m_nType = type;
    // A failed write skips the send. With no writer, the message goes out with an empty payload.
    // Either way the packet is released below.
    const bool sent = (!write || write(*packet->fn_pContent())) && fn_bSendPacket(packet);
    packet->fn_vRelease();
    return sent;
}

bool LiveDistributionClient::SendRequest(const std::vector<uint32_t>& seqs) {
    return SendMessage(DIVE_REQUEST, [&](CByteBuffer& out) { return fn_bWriteRequest(out, seqs); });
}

size_t LiveDistributionClient::fn_nQueuedBytes() {
    CSendBufferGuard guard(*this);
    // Gives 0 when the connection has no send buffer.
    return guard.fn_pBuffer() ? guard.fn_pBuffer()->fn_nLength() : 0;
}

bool LiveDistributionClient::fn_bSendHello() {
    DiveHello hello;
    // No Hello goes out while the engine has no channel id, which also makes fn_bOnConnected fail.
    if (!m_pMgr->GetEngine()->GetChannelId(hello.aChannelId))
        return false;
    hello.nBytesReceived = m_pMgr->GetBytesReceivedTotal();
    hello.nBytesSent = m_pMgr->GetBytesSentTotal();
    // Milliseconds since the manager's start time, truncated to 32 bits, so the field wraps after
    // about 49.7 days.
    hello.nMillisSinceStart = static_cast<uint32_t>(fn_nNowMillis() - m_pMgr->GetStartTime());
    return SendMessage(DIVE_HELLO, [&](CByteBuffer& out) { return fn_bWriteHello(out, hello); });
}

bool LiveDistributionClient::fn_bSendOwnBufferMap(MapAge age) {
    const BufferMap map =
        age == MapAge::Fresh ? m_pMgr->GetFreshBufferMap() : m_pMgr->GetOwnBufferMap();
    // The stamp is set before sending, so even a failed send restarts the period that fn_bOnTimer
    // checks.
    m_nLastMapSentMs = fn_nNowMillis();
    return SendMessage(DIVE_BUFFER_MAP,
                       [&](CByteBuffer& out) { return fn_bWriteBufferMap(out, map); });
}

bool LiveDistributionClient::AnnounceBufferMap() {
    // Nothing is sent before the peer's Hello has been checked.
    return IsHandshaken() && fn_bSendOwnBufferMap(MapAge::Cached);
}

bool LiveDistributionClient::fn_bOnConnected() {
    // The handshake goes out raw: the listener on the other side matches its 9 bytes.
    const bool sent = SendMessage(DIVE_HANDSHAKE, [](CByteBuffer& out) {
        return out.fn_bAppendBytes(DIVE_HANDSHAKE_TEXT.data(), DIVE_HANDSHAKE_TEXT.size());
    });
    return sent && fn_bSendHello();
}

void LiveDistributionClient::fn_vOnClose() {
    // While the whole pool is closing, no single close is reported.
    if (m_pMgr->fn_bIsClosing())
        return;
    m_pMgr->OnConnectionClosed(this, fn_bIsOutgoing() && fn_bIsConnected());
}

void LiveDistributionClient::fn_vSetChokingPeer(bool choking) {
    // exchange returns the previous value, so a message goes out only on a change. m_bChokingPeer
    // starts true, so the first call with false sends Unchoke and a repeat sends nothing.
    if (m_bChokingPeer.exchange(choking) == choking)
        return;
    (void)SendMessage(choking ? DIVE_CHOKE : DIVE_UNCHOKE);
}

bool LiveDistributionClient::fn_bOnPacket(CIntfPacket* packet) {
    auto* message = static_cast<LiveDistributionPacket*>(packet);
    const CByteBuffer* content = message->fn_pContent();
    const uint8_t* payload = content->fn_pData();
    const size_t length = content->fn_nLength();
    // Only the buffer map and Hello cases can return false, for malformed or foreign content.
    // Unknown types are ignored.
    switch (message->fn_rCont().m_nType) {
    case DIVE_CHOKE:
        fn_vOnChoke();
        return true;
    case DIVE_UNCHOKE:
        fn_vOnUnchoke();
        return true;
    case DIVE_REFUSE:
        m_pMgr->OnRefused();
        fn_vClose();
        return true;
    case DIVE_REDIRECT:
        fn_vOnRedirect(payload, length);
        return true;
    case DIVE_BUFFER_MAP:
        return fn_bOnBufferMap(payload, length);
    case DIVE_REQUEST:
        fn_vOnRequest(payload, length);
        return true;
    case DIVE_DATA:
        fn_vOnData(payload, length);
        return true;
    case DIVE_NOT_HAVE:
        fn_vOnNotHave(payload, length);
        return true;
    case DIVE_HELLO:
        return fn_bOnHello(payload, length);
    case DIVE_HEADER_REQUEST: {
        StreamPacket header;
        // Without a stored header, the request gets no answer.
        if (m_pMgr->GetEngine()->GetStreamHeader(header)) {
            (void)SendMessage(DIVE_HEADER, [&](CByteBuffer& out) {
                return fn_bWriteHeader(out, header.GetData(), header.GetLength());
            });
        }
        return true;
    }
    case DIVE_HEADER:
        fn_vOnHeader(payload, length);
        return true;
    case DIVE_PEER_LIST_REQUEST: {
        const std::vector<PeerRecord> peers = m_pMgr->GetKnownPeers();
        (void)SendMessage(DIVE_PEER_LIST,
                          [&](CByteBuffer& out) { return fn_bWritePeerList(out, peers); });
        return true;
    }
    case DIVE_PEER_LIST: {
        // Read within the message and handed on; nothing here keeps peer lists.
        std::vector<PeerRecord> peers;
        (void)fn_bReadPeerList(payload, length, peers);
        return true;
    }
    default:
        return true;
    }
}

void LiveDistributionClient::fn_vOnChoke() {
    // Repeated Chokes are ignored. The latch keeps a Choke that came before Hello so that
    // fn_bOnHello can restore it.
    if (m_bChokedByPeer.load())
        return;
    m_bChokedByPeer = true;
    m_bChokeLatch = true;
    // A choke counts as a peer failure only in the Streaming state.
    if (m_pMgr->GetState() == SchedulingState::Streaming)
        m_pMgr->OnPeerFailed(GetPeerAddress());
}

void LiveDistributionClient::fn_vOnUnchoke() {
    if (!m_bChokedByPeer.load())
        return;
    m_bChokedByPeer = false;
    m_bChokeLatch = false;
}

void LiveDistributionClient::fn_vOnRedirect(const uint8_t* payload, size_t length) {
    DiveRedirect redirect;
    // The connection closes whether or not the redirect parsed.
    if (fn_bReadRedirect(payload, length, redirect)) {
        const PeerAddress named{redirect.sAddress, redirect.usPort};
        // No address is admitted here, so nothing is connected to.
        if (!m_pMgr->IsPeerKnown(named))
            (void)m_pMgr->GetEngine()->AdmitAddress(named);
    }
    fn_vClose();
}

bool LiveDistributionClient::fn_bOnBufferMap(const uint8_t* payload, size_t length) {
    BufferMap map;
    if (!fn_bReadBufferMap(payload, length, map)) {
        fn_vPrintDiag(DIAG_SOCKET_ERROR,
                      "distribution connection closed: a buffer map longer than its message\n");
        return false;
    }
    std::lock_guard<std::mutex> guard(m_mxPeer);
    fn_vPrintDiag(DIAG_ENGINE, "%s:%d\n", m_cPeer.fn_sAddress().c_str(), m_cPeer.usPort);
    m_cPeerMap = map;
    m_bHasPeerMap = true;
    return true;
}

void LiveDistributionClient::fn_vOnRequest(const uint8_t* payload, size_t length) {
    std::vector<uint32_t> seqs;
    // While this side chokes the peer, or when the request is malformed, nothing is answered, not
    // even NotHave.
    if (m_bChokingPeer.load() || !fn_bReadRequest(payload, length, seqs))
        return;
    for (uint32_t seq : seqs) {
        // The backlog is checked before each packet, so a long request stops once more than 4 MiB
        // are queued, and the connection is closed.
        if (fn_nQueuedBytes() > DIVE_SEND_BACKLOG_MAX) {
            fn_vPrintDiag(DIAG_SOCKET_ERROR,
                          "distribution connection closed: the peer does not read what it asks "
                          "for\n");
            fn_vClose();
            return;
        }
        LiveDistributionPacket* data = LiveDistributionPacket::fn_pCreate();
        if (!data)
            return;
        data->fn_rCont().m_nType = DIVE_DATA;
        // ServePacket fills the content. The size is read before the send hands the packet over.
        if (m_pMgr->GetEngine()->ServePacket(seq, *data->fn_pContent())) {
            const size_t size = data->fn_pContent()->fn_nLength();
            if (fn_bSendPacket(data)) {
                uint64_t closed;
                {
                    std::lock_guard<std::mutex> guard(m_mxSent);
                    closed = m_cSent.Add(size, fn_nNowMillis());
                }
                m_pMgr->OnDataSent(size, closed);
            }
        } else {
            (void)SendMessage(DIVE_NOT_HAVE,
                              [seq](CByteBuffer& out) { return fn_bWriteNotHave(out, seq); });
        }
        // The packet is released whether or not it was served or sent.
        data->fn_vRelease();
        fn_vPauseBetweenPackets();
    }
}

void LiveDistributionClient::fn_vOnData(const uint8_t* payload, size_t length) {
    DiveData data;
    if (!fn_bReadData(payload, length, data))
        return;
    (void)m_pMgr->GetEngine()->StorePacket(data.nSeq, data.nLengthField, data.pBytes, data.nBytes);
    uint32_t outstanding = m_nOutstanding.load();
    // The loop decrements only while the count is above zero, so surplus Data messages never wrap
    // it. A failed weak exchange reloads outstanding and retries.
    while (outstanding > 0 && !m_nOutstanding.compare_exchange_weak(outstanding, outstanding - 1)) {
    }
    // The whole message length is counted, even if StorePacket declined the packet.
    const uint64_t closed = m_cReceived.Add(length, fn_nNowMillis());
    m_pMgr->OnDataReceived(length, closed);
    fn_vPauseBetweenPackets();
}

void LiveDistributionClient::fn_vOnNotHave(const uint8_t* payload, size_t length) {
    uint32_t seq = 0;
    if (fn_bReadNotHave(payload, length, seq))
        m_pMgr->OnNotHave(seq, GetPeerAddress());
}

void LiveDistributionClient::fn_vDecline(uint8_t type,
                                         const std::function<bool(CByteBuffer&)>& write) {
    // This stamp makes fn_bOnTimer drop the connection 5000 ms later if the peer leaves it open.
    m_nDeclinedMs = fn_nNowMillis();
    (void)SendMessage(type, write);
}

bool LiveDistributionClient::fn_bOnHello(const uint8_t* payload, size_t length) {
    DiveHello hello;
    std::array<uint8_t, DIVE_ID_SIZE> ownId{};
    // Fails on a short Hello, on an engine without a channel id, or on a different channel id.
    if (!fn_bReadHello(payload, length, hello) || !m_pMgr->GetEngine()->GetChannelId(ownId) ||
        hello.aChannelId != ownId) {
        fn_vPrintDiag(
            DIAG_SOCKET_ERROR,
            "distribution connection closed: a hello that is short or for another channel\n");
        return false;
    }
    // Only the first valid Hello is acted on, and later ones pass with true.
    if (m_bHelloReceived.exchange(true))
        return true;
    {
        std::lock_guard<std::mutex> guard(m_mxPeer);
        m_aThirdId = hello.aThirdId;
    }
    // The connecting side already sent its Hello in fn_bOnConnected, so it does not answer with
    // another.
    if (fn_bIsOutgoing()) {
        fn_vSetChokingPeer(false);
        // m_bChokedByPeer starts true. At Hello it takes the latch, which is true only if a Choke
        // arrived earlier, so the peer otherwise counts as unchoking.
        m_bChokedByPeer = m_bChokeLatch.load();
    } else {
        // Declined connections return true but are never reported as handshaken. They end when the
        // peer closes them or the timer's linger runs out.
        if (m_pMgr->fn_nGetConnectionCount() > DIVE_CONNECTIONS_MAX) {
            fn_vDecline(DIVE_REFUSE, nullptr);
            return true;
        }
        if (m_pMgr->GetKnownPeerCount() >= DIVE_KNOWN_PEERS_MAX) {
            PeerAddress target;
            // The peer's third id and this connection go to the manager's search. Without a
            // target, a Refuse goes out instead.
            if (m_pMgr->FindRedirectTarget(hello.aThirdId.data(), this, target)) {
                fn_vDecline(DIVE_REDIRECT, [&](CByteBuffer& out) {
                    return fn_bWriteRedirect(out, target.sAddress, target.usPort);
                });
            } else {
                fn_vDecline(DIVE_REFUSE, nullptr);
            }
            return true;
        }
        fn_vSetChokingPeer(false);
        m_bChokedByPeer = m_bChokeLatch.load();
        (void)fn_bSendHello();
    }
    m_pMgr->OnHandshaken(this);
    // The timer rebuilds the map only now and then: a newcomer gets today's window.
    (void)fn_bSendOwnBufferMap(MapAge::Fresh);
    // For incoming connections the socket's remote address replaces the recorded one. The field is
    // zeroed first so a shorter address leaves no old bytes. The copy is capped at the array size,
    // so an address of full length has no terminator.
    if (!fn_bIsOutgoing()) {
        std::string address;
        uint16_t port = 0;
        fn_vGetRemoteAddress(address, port);
        std::lock_guard<std::mutex> guard(m_mxPeer);
        std::memset(m_cPeer.szAddress, 0, sizeof(m_cPeer.szAddress));
        std::memcpy(m_cPeer.szAddress, address.data(),
                    std::min(address.size(), sizeof(m_cPeer.szAddress)));
        m_cPeer.usPort = port;
    }
    return true;
}

void LiveDistributionClient::fn_vOnHeader(const uint8_t* payload, size_t length) {
    // Only the first header the pool takes counts. An empty or malformed header is ignored.
    if (m_pMgr->IsHeaderReceived())
        return;
    const uint8_t* bytes = nullptr;
    uint32_t headerLength = 0;
    if (!fn_bReadHeader(payload, length, bytes, headerLength) || headerLength == 0)
        return;
    m_pMgr->GetEngine()->TakeStreamHeader(bytes, headerLength);
    m_pMgr->OnHeaderReceived();
}

bool LiveDistributionClient::fn_bOnTimer() {
    const int64_t now = fn_nNowMillis();
    const int64_t declined = m_nDeclinedMs.load();
    // A declined connection stays alive 5000 ms after the decline and then returns false. No other
    // checks run for it.
    if (declined != 0)
        return now - declined <= DIVE_DECLINED_LINGER_MS;
    // Without a Hello, the connection is allowed 30000 ms from creation.
    if (!m_bHelloReceived.load())
        return now - m_nCreatedMs.load() <= DIVE_HELLO_WAIT_MS;
    // A cached map goes out every 2400 ms. Handshake and announced maps also restart this period
    // through m_nLastMapSentMs.
    if (now - m_nLastMapSentMs.load() > DIVE_BUFFER_MAP_PERIOD_MS)
        (void)fn_bSendOwnBufferMap(MapAge::Cached);
    LiveDistributionEngine* engine = m_pMgr->GetEngine();
    // The source node never asks for the header.
    if (engine->IsSource())
        return true;
    StreamPacket header;
    // Whether a header is already held goes to the manager, which decides if a request is due.
    if (m_pMgr->IsHeaderRequestDue(engine->GetStreamHeader(header)))
        (void)SendMessage(DIVE_HEADER_REQUEST);
    return true;
}
