/*
 * Serves both kinds of the local stream server's connections: incoming players, and the one
 * outgoing origin connection, told apart by fn_bIsOutgoing. Received bytes go through
 * fn_pDecodePacket, which cuts off one message with fn_cReadMMSMessage, and fn_bOnPacket routes it
 * to the player or origin handler. A player's first request is answered with a response head and
 * the channel's stream header; after that the timer tick feeds window packets through m_cCatchUp,
 * and m_mxPlayer guards that state and the request path across the request handler, the tick and
 * GetRequestPath. An origin connection sends its first request on connect, turns frames into
 * channel data through m_cOriginFeed, and reports its counts and its close to the manager.
 */
#include "MMSClient.h"

#include "CByteBuffer.h"
#include "CTimeService.h"
#include "LiveChannel.h"
#include "LiveLimits.h"
#include "MMSClientsMgr.h"
#include "MMSEngine.h"
#include "MMSPacket.h"
#include "ModuleMediatorInterface.h"
#include "OriginRequests.h"
#include "PlayerHttp.h"

#include <cstdio>
#include <string_view>

// The pool is kept both as the base's owner and typed as the manager, and the origin feed is built
// from the manager's sequence map, so origin connections number frames from the manager's map.
MMSClient::MMSClient(MMSClientsMgr* pool, bool describeFirst)
    : CConnection(pool), m_bDescribeFirst(describeFirst), m_pMgr(pool),
      m_pTime(CTimeService::fn_pGet()), m_cOriginFeed(pool->GetSequenceMap()) {}

void MMSClient::SetOriginRequest(const std::string& path, const std::string& hostLine) {
    m_sRequestPath = path;
    m_sHostLine = hostLine;
}

size_t MMSClient::fn_nMaxBuffered() const {
    return MMS_RECEIVE_MAX;
}

// The unlock is called whether or not a send buffer exists; with none, the queue counts as empty.
size_t MMSClient::fn_nQueuedBytes() {
    CByteBuffer* buffer = fn_pLockSendBuffer();
    size_t queued = buffer ? buffer->fn_nLength() : 0;
    fn_vUnlockSendBuffer();
    return queued;
}

bool MMSClient::fn_bEncodePacket(CByteBuffer* sendBuffer, CIntfPacket* packet) {
    return sendBuffer->fn_bAppendBuffer(static_cast<MMSPacket*>(packet)->fn_pContent());
}

// Wraps raw bytes in a new packet and queues it. The packet is released here whether or not the
// append or the send succeeded, and false means either one failed or no packet could be made.
bool MMSClient::fn_bSendBytes(const void* bytes, size_t length) {
    MMSPacket* packet = MMSPacket::fn_pCreate();
    if (!packet)
        return false;
    bool sent = packet->fn_pContent()->fn_bAppendBytes(bytes, length) && fn_bSendPacket(packet);
    packet->fn_vRelease();
    return sent;
}

CIntfPacket* MMSClient::fn_pDecodePacket(CByteBuffer* recvBuffer) {
    const MMSReadResult read = fn_cReadMMSMessage(recvBuffer->fn_pData(), recvBuffer->fn_nLength());
    switch (read.eStatus) {
    case MMS_READ_INCOMPLETE:
        return nullptr;
    case MMS_READ_OVERSIZED:
        std::printf("stream connection closed: an HTTP head without its end within %zu bytes\n",
                    MMS_HEAD_MAX);
        // The buffer is emptied before closing so the same bytes are not parsed again.
        recvBuffer->fn_vClear();
        fn_vClose();
        return nullptr;
    case MMS_READ_UNKNOWN:
        // An origin that sends what is no frame cannot feed the channel any more: a
        // new connection starts it over. A player's stray bytes stay unread.
        if (fn_bIsOutgoing()) {
            std::printf("origin connection closed: its bytes are no stream frame\n");
            recvBuffer->fn_vClear();
            fn_vClose();
        }
        return nullptr;
    case MMS_READ_MESSAGE:
        break;
    }
    MMSPacket* packet = MMSPacket::fn_pCreate();
    if (!packet)
        return nullptr;
    packet->fn_rCont().m_eKind = read.eKind;
    // The message is copied with its framing, and it is discarded from the receive buffer only
    // after the copy succeeds, so a failed copy leaves the bytes in place.
    if (!packet->fn_pContent()->fn_bAppendBytes(recvBuffer->fn_pData(), read.nLength)) {
        packet->fn_vRelease();
        return nullptr;
    }
    recvBuffer->fn_bDiscard(read.nLength);
    return packet;
}

// Always returns true. Every origin message is handed on, while player messages other than the two
// request kinds, such as a stray response head, are dropped.
bool MMSClient::fn_bOnPacket(CIntfPacket* packet) {
    MMSPacket& message = *static_cast<MMSPacket*>(packet);
    if (fn_bIsOutgoing()) {
        fn_vOnOriginMessage(message);
        return true;
    }
    const MMSMessageKind kind = message.fn_rCont().m_eKind;
    if (kind == MMS_HEADER_REQUEST || kind == MMS_STREAM_REQUEST)
        fn_vOnPlayerRequest(message);
    return true;
}

// Each player is answered only once; later requests only update the path GetRequestPath reports.
// The answer is OK when the parser set bNSPlayer and a channel exists, and not-found otherwise.
// The catch-up then starts at the window's first packet, or it is marked refused, so the tick
// closes the connection once the refusal has been flushed.
void MMSClient::fn_vOnPlayerRequest(MMSPacket& request) {
    const CByteBuffer* bytes = request.fn_pContent();
    const PlayerRequest parsed = fn_cParsePlayerRequest(
        std::string_view(reinterpret_cast<const char*>(bytes->fn_pData()), bytes->fn_nLength()));
    std::lock_guard<std::mutex> guard(m_mxPlayer);
    m_sRequestPath = parsed.sPath;
    if (m_cCatchUp.GetState() != PLAYER_IDLE)
        return;
    LiveChannel* channel = m_pMgr->GetEngine()->GetMediator()->GetChannel();
    const bool valid = parsed.bNSPlayer && channel;
    std::string message =
        fn_sPlayerResponseHead(valid ? PLAYER_ANSWER_OK : PLAYER_ANSWER_NOT_FOUND);
    StreamPacket header;
    // With no header yet, the OK head goes out alone.
    if (valid && channel->CopyStreamHeader(header))
        message.append(reinterpret_cast<const char*>(header.GetData()), header.GetLength());
    fn_bSendBytes(message.data(), message.size());
    // The run is recorded so the tick can end this player once the origin restarts.
    m_nStreamRun = m_pMgr->GetStreamRun();
    if (valid)
        m_cCatchUp.Start(channel->GetWindow().GetFirst(), m_pTime->fn_nGetMillis());
    else
        m_cCatchUp.Refuse();
}

std::string MMSClient::GetRequestPath() {
    std::lock_guard<std::mutex> guard(m_mxPlayer);
    return m_sRequestPath;
}

bool MMSClient::fn_bOnTimer() {
    return fn_bIsOutgoing() ? fn_bOriginTick() : fn_bPlayerTick();
}

bool MMSClient::fn_bPlayerTick() {
    // The player lock comes first: a request answered between reading the queue and
    // reading the state would otherwise look like a refusal already sent, and its
    // answer would be dropped with the connection.
    std::lock_guard<std::mutex> guard(m_mxPlayer);
    const size_t queued = fn_nQueuedBytes();
    // A player that does not read fast enough is dropped once more than 4 MiB are waiting for it,
    // so its queue cannot grow without bound.
    if (queued > PLAYER_BACKLOG_MAX) {
        std::string address;
        uint16_t port = 0;
        fn_vGetRemoteAddress(address, port);
        std::printf("player %s:%u dropped: %zu bytes wait for it\n", address.c_str(), port, queued);
        return false;
    }
    switch (m_cCatchUp.GetState()) {
    case PLAYER_IDLE:
        return true;
    case PLAYER_REFUSED:
        // Closed once the refusal has gone out.
        return queued > 0;
    case PLAYER_STREAMING:
        break;
    }
    // The origin began a new run after this player was answered, so the header it got is stale and
    // the connection ends.
    if (m_nStreamRun != m_pMgr->GetStreamRun())
        return false;
    LiveChannel* channel = m_pMgr->GetEngine()->GetMediator()->GetChannel();
    // With no channel yet, the connection is kept and the next tick tries again.
    if (!channel)
        return true;
    // Run is given the current time and sends window packets through fn_bSendBytes; what it sends
    // or waits for is decided inside PlayerCatchUp.
    m_cCatchUp.Run(channel->GetWindow(), m_pTime->fn_nGetMillis(), [this](const StreamPacket& p) {
        return fn_bSendBytes(p.GetData(), p.GetLength());
    });
    return true;
}

// The connection is counted for the stats before its request goes out, and the send result becomes
// the connect result.
bool MMSClient::fn_bOnConnected() {
    m_pMgr->OnOriginConnected();
    // m_bDescribeFirst was fixed when the manager created this connection, which is how successive
    // origin connections alternate their opening request.
    const std::string request = m_bDescribeFirst ? fn_sDescribeRequest(m_sRequestPath, m_sHostLine)
                                                 : fn_sPlayRequest(m_sRequestPath, m_sHostLine);
    return fn_bSendBytes(request.data(), request.size());
}

// The channel may be null; frames are then dropped, but the describe and play exchange still goes
// on.
void MMSClient::fn_vOnOriginMessage(MMSPacket& packet) {
    const CByteBuffer* content = packet.fn_pContent();
    LiveChannel* channel = m_pMgr->GetEngine()->GetMediator()->GetChannel();
    switch (packet.fn_rCont().m_eKind) {
    case MMS_DESCRIBE_RESPONSE: {
        // The play request follows the describe answer on the same connection, and the flag is
        // cleared because this connection has finished describing.
        m_bDescribeFirst = false;
        const std::string play = fn_sPlayRequest(m_sRequestPath, m_sHostLine);
        fn_bSendBytes(play.data(), play.size());
        break;
    }
    // A framed answer means play was accepted; the frames arrive later as messages of their own.
    case MMS_FRAMED_RESPONSE:
        m_bDescribeFirst = false;
        break;
    case MMS_HEADER_FRAME:
        if (channel)
            m_cOriginFeed.TakeHeaderFrame(*channel, content->fn_pData(), content->fn_nLength());
        break;
    case MMS_DATA_FRAME:
    case MMS_END_FRAME:
    case MMS_CHANGE_FRAME:
    case MMS_META_FRAME:
    case MMS_PAD_FRAME:
        if (!channel)
            break;
        // On a new run, the manager's run counter goes up before the frame is counted, so players
        // answered under the old header close on their next tick.
        switch (m_cOriginFeed.TakeDataFrame(*channel, content->fn_pData(), content->fn_nLength())) {
        case ORIGIN_FRAME_NEW_RUN:
            m_pMgr->OnNewOriginRun();
            m_pMgr->OnOriginFrame();
            break;
        case ORIGIN_FRAME_TAKEN:
            m_pMgr->OnOriginFrame();
            break;
        case ORIGIN_FRAME_TOO_SHORT:
            break;
        }
        break;
    default:
        break;
    }
}

// Silence is checked only once connected, against the time of the last received bytes. After 30 s
// with nothing received the connection ends, and the manager opens a new one.
bool MMSClient::fn_bOriginTick() {
    if (fn_bIsConnected() &&
        m_pTime->fn_nGetMillis() - fn_nLastRecvTime() > ORIGIN_SILENCE_LIMIT_MS) {
        std::printf("origin connection closed: nothing received for %lld ms\n",
                    static_cast<long long>(ORIGIN_SILENCE_LIMIT_MS));
        return false;
    }
    return true;
}

// Only origin connections report their close; whether anything was delivered decides whether the
// manager waits before its next attempt.
void MMSClient::fn_vOnClose() {
    if (fn_bIsOutgoing())
        m_pMgr->OnOriginClosed(m_cOriginFeed.HasDelivered());
}
