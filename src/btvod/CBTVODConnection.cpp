/*
 * Runs one peer connection of a task over the BitTorrent wire. fn_pDecodePacket cuts the first 68
 * bytes as a handshake and everything after as length-prefixed frames. fn_bOnPacket dispatches
 * each message, and fn_vOnHandshake binds and admits the peer before the state becomes
 * ESTABLISHED. The peer's requests are queued under m_mxRequests and served from fn_bOnTimer
 * within the upload budget. Received PIECE data goes to the host as whole VOD pieces. The peer's
 * piece bitmap is touched only under m_mxBitmap.
 */
#include "CBTVODConnection.h"

#include "ByteOrder.h"
#include "CBTVODConnectionsPool.h"
#include "CBTVODModuleVar.h"
#include "CBTVODPacketCont.h"
#include "CBTVODUploadBudget.h"
#include "CByteBuffer.h"
#include "CIntfVODPoolHost.h"
#include "CTimeService.h"
#include "Diagnostics.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {
// The name of each message kind as its log line spells it; null for kinds whose
// receipt is not named.
const char* loggedName(uint8_t id) {
    // REQUEST, PIECE and any id not listed return null, so receiving them writes no log line.
    switch (id) {
    case BTVOD_PACKET_CHOKE:
        return "CHOKE";
    case BTVOD_PACKET_UNCHOKE:
        return "UNCHOKE";
    case BTVOD_PACKET_INTERESTED:
        return "INTERESTED";
    case BTVOD_PACKET_NOT_INTERESTED:
        return "NOT_INTERESTED";
    case BTVOD_PACKET_HAVE:
        return "HAVE";
    case BTVOD_PACKET_BITFIELD:
        return "BITFIELD";
    case BTVOD_PACKET_CANCEL:
        return "CANCEL";
    case BTVOD_PACKET_HANDSHAKE:
        return "HANDSHAKE";
    case BTVOD_PACKET_SOURCE_REQUEST:
        return "SOURCE_REQUEST";
    case BTVOD_PACKET_SOURCE_RESPONSE:
        return "SOURCE_RESPONSE";
    case BTVOD_PACKET_KEEPALIVE:
        return "KEEPALIVE";
    default:
        return nullptr;
    }
}

// A REQUEST's or CANCEL's payload: torrent piece, offset in it, length.
void writeBlockReference(uint8_t (&payload)[12], const BTVODTaskGeometry& geometry, int64_t offset,
                         int32_t length) {
    // The caller ensures a positive piece length. Example: piece length 262144 and offset 300000
    // give index 1, begin 37856.
    fn_vWriteU32BE(payload, static_cast<uint32_t>(offset / geometry.nPieceLength));
    fn_vWriteU32BE(payload + 4, static_cast<uint32_t>(offset % geometry.nPieceLength));
    fn_vWriteU32BE(payload + 8, static_cast<uint32_t>(length));
}

int64_t nowSeconds() {
    // Microseconds are truncated to whole seconds.
    return CTimeService::fn_pGet()->fn_nGetMicros() / 1000000;
}
} // namespace

CBTVODConnection::CBTVODConnection(CBTVODConnectionsPool* pool) : CConnection(pool) {
    // Taken at construction and again on connect. The handshake timeout in fn_bOnTimer counts from
    // this value.
    m_nOpenedAt = fn_nNowMillis();
}

CBTVODConnection::~CBTVODConnection() = default;

CBTVODConnectionsPool* CBTVODConnection::fn_pBTVODPool() const {
    // The pool given to the constructor is a CBTVODConnectionsPool, so the downcast holds.
    return static_cast<CBTVODConnectionsPool*>(fn_pGetPool());
}

void CBTVODConnection::fn_vBind(const BTVODTaskInfo& info, const PeerAddress& peer,
                                std::shared_ptr<CBTVODUploadBudget> budget) {
    m_cInfo = info;
    m_nTaskKey = info.nTaskKey;
    m_cGeometry.nPieceLength = info.nPieceLength;
    // A negative piece count becomes 0. The bitmap reset below then changes nothing, since
    // fn_vReset ignores a count of 0.
    m_cGeometry.nPieceCount = static_cast<uint32_t>(std::max(info.nPieceCount, 0));
    m_cGeometry.nTotalLength = info.nTotalLength;
    // The frame bound grows with the piece count, so a BITFIELD covering the full task still fits.
    m_nMaxMessageLength = fn_nMaxMessageLength(m_cGeometry.nPieceCount);
    m_cPeer = peer;
    m_pBudget = std::move(budget);
    m_bLan = fn_pBTVODPool()->fn_pHost()->fn_bIsLanPeer(peer.sAddress);
    std::lock_guard<std::mutex> guard(m_mxBitmap);
    m_cPeerPieces.fn_vResetClear(m_cGeometry.nPieceCount);
}

void CBTVODConnection::fn_vRefuse() {
    // CLOSED is set before closing, so fn_pDecodePacket, fn_bOnPacket and fn_bOnTimer ignore
    // whatever still arrives.
    m_eState = BTVODWireState::CLOSED;
    fn_vClose();
}

void CBTVODConnection::fn_vDrop(const char* reason, DropKind kind) {
    fn_vPrintDiag(DIAG_ENGINE, "CBTVODConnection: %s, closing %s-%d\n", reason,
                  m_cPeer.sAddress.c_str(), m_cPeer.usPort);
    // Only a violation on a dialled connection bans the peer from further dials. Failures, and any
    // drop of an incoming peer, just close.
    if (kind == DropKind::VIOLATION && fn_bIsOutgoing())
        fn_pBTVODPool()->fn_vRejectPeer(m_nTaskKey, m_cPeer);
    fn_vRefuse();
}

size_t CBTVODConnection::fn_nMaxBuffered() const {
    // While the disk lags far behind, the peers' bytes wait in the sockets.
    if (fn_pBTVODPool()->fn_pHost()->fn_nPendingWrites() > PENDING_WRITES_BOUND)
        return 0;
    return RECEIVE_BUFFER_BOUND;
}

bool CBTVODConnection::fn_bEncodePacket(CByteBuffer* sendBuffer, CIntfPacket* packet) {
    auto* message = static_cast<Packet*>(packet);
    const uint8_t id = message->fn_rCont().fn_nId();
    const CByteBuffer* content = message->fn_pContent();
    const size_t length = content ? content->fn_nLength() : 0;
    // The handshake goes out raw, with no length prefix or id. A keep-alive is just the four zero
    // bytes of a zero length.
    if (id == BTVOD_PACKET_HANDSHAKE)
        return sendBuffer->fn_bAppendBytes(content->fn_pData(), length);
    if (id == BTVOD_PACKET_KEEPALIVE)
        return sendBuffer->fn_bAppendU32BE(0);
    // Other messages carry a prefix of payload length + 1, the extra byte being the id. Example: a
    // HAVE's 4-byte payload gives prefix 5 and 9 bytes on the wire.
    if (length + 1 > UINT32_MAX || !sendBuffer->fn_bReserve(5 + length) ||
        !sendBuffer->fn_bAppendU32BE(static_cast<uint32_t>(length + 1)) ||
        !sendBuffer->fn_bAppendU8(id) ||
        (length > 0 && !sendBuffer->fn_bAppendBytes(content->fn_pData(), length)))
        return false;
    // Only the payload bytes of framed messages count as sent. The prefix, the id, handshakes and
    // keep-alives do not.
    m_cMeter.fn_vAddSent(length);
    return true;
}

CIntfPacket* CBTVODConnection::fn_pDecodePacket(CByteBuffer* recvBuffer) {
    if (m_eState == BTVODWireState::CLOSED || !recvBuffer)
        return nullptr;
    const uint8_t* data = recvBuffer->fn_pData();
    const size_t available = recvBuffer->fn_nLength();
    uint8_t id = BTVOD_PACKET_HANDSHAKE;
    size_t skip = 0;
    size_t length = 0;
    // The first 68 bytes are taken as the handshake whatever they hold; fn_vOnHandshake checks
    // them.
    if (!m_bHandshakeCut) {
        if (available < BTVOD_HANDSHAKE_SIZE)
            return nullptr;
        length = BTVOD_HANDSHAKE_SIZE;
    } else {
        uint32_t frame = 0;
        switch (fn_eCheckFrame(data, available, m_nMaxMessageLength, frame)) {
        case BTVODFrameCheck::FRAME_INCOMPLETE:
            return nullptr;
        case BTVODFrameCheck::FRAME_TOO_LONG:
            fn_vPrintDiag(DIAG_ENGINE, "CBTVODConnection: message length %u above %u\n", frame,
                          m_nMaxMessageLength);
            // An oversized length is a violation, so a dialled peer is also banned.
            fn_vDrop("message too long", DropKind::VIOLATION);
            return nullptr;
        case BTVODFrameCheck::FRAME_COMPLETE:
            break;
        }
        // A zero length is a keep-alive: only the prefix is consumed and the packet is empty.
        if (frame == 0) {
            id = BTVOD_PACKET_KEEPALIVE;
            skip = BTVOD_LENGTH_PREFIX_SIZE;
        } else {
            id = data[BTVOD_LENGTH_PREFIX_SIZE];
            skip = BTVOD_LENGTH_PREFIX_SIZE + 1;
            length = frame - 1;
            // The received count includes the id byte. Example: 00 00 00 05, then an id byte and 4
            // more bytes, gives that id with a 4-byte payload, and 9 bytes are discarded.
            m_cMeter.fn_vAddReceived(frame);
        }
    }
    Packet* packet = Packet::fn_pCreate();
    if (!packet || !packet->fn_pContent()->fn_bReserve(length) ||
        !packet->fn_pContent()->fn_bAppendBytes(data + skip, length)) {
        if (packet)
            packet->fn_vRelease();
        // This is a FAILURE drop, so the peer is not banned.
        fn_vDrop("out of packet memory", DropKind::FAILURE);
        return nullptr;
    }
    packet->fn_rCont().fn_vSetId(id);
    // Bytes leave the receive buffer only once the packet holds them, so a failed allocation
    // consumes nothing.
    recvBuffer->fn_bDiscard(skip + length);
    if (!m_bHandshakeCut)
        m_bHandshakeCut = true;
    return packet;
}

bool CBTVODConnection::fn_bOnPacket(CIntfPacket* packet) {
    // Packets decoded before a close are ignored once the state is CLOSED.
    if (m_eState == BTVODWireState::CLOSED)
        return true;
    auto* message = static_cast<Packet*>(packet);
    const uint8_t id = message->fn_rCont().fn_nId();
    const uint8_t* payload = message->fn_pContent()->fn_pData();
    const size_t length = message->fn_pContent()->fn_nLength();
    if (const char* name = loggedName(id))
        fn_vPrintDiag(DIAG_ENGINE, "receive BTVOD_PACKET_%s from %s - %d\n", name,
                      m_cPeer.sAddress.c_str(), m_cPeer.usPort);
    switch (id) {
    case BTVOD_PACKET_HANDSHAKE:
        fn_vOnHandshake(*message);
        break;
    case BTVOD_PACKET_CHOKE:
        m_bChokedByPeer = true;
        fn_pBTVODPool()->fn_vNoteNeighbourChange();
        // Only CHOKE is passed to the scheduler as an event. UNCHOKE just marks the neighbour set
        // as changed.
        fn_pBTVODPool()->fn_pHost()->fn_vOnPeerEvent(BTVOD_EVENT_PEER_CHOKED, m_nTaskKey, m_cPeer);
        break;
    case BTVOD_PACKET_UNCHOKE:
        m_bChokedByPeer = false;
        fn_pBTVODPool()->fn_vNoteNeighbourChange();
        break;
    case BTVOD_PACKET_HAVE:
        fn_vOnHave(payload, length);
        break;
    case BTVOD_PACKET_BITFIELD:
        fn_vOnBitfield(payload, length);
        break;
    case BTVOD_PACKET_REQUEST:
        fn_vOnRequest(payload, length);
        break;
    case BTVOD_PACKET_PIECE:
        fn_vOnPiece(*message);
        break;
    case BTVOD_PACKET_CANCEL:
        fn_vOnCancel(payload, length);
        break;
    default: // interest, keep-alives, the source messages and unknown ids
        break;
    }
    fn_vPrintDiag(DIAG_TRACE, "********************************\n");
    return true;
}

bool CBTVODConnection::fn_bSendMessage(uint8_t id, const uint8_t* payload, size_t length) {
    Packet* packet = Packet::fn_pCreate();
    if (!packet)
        return false;
    packet->fn_rCont().fn_vSetId(id);
    // A zero-length message sends an empty packet. The local reference is released whether or not
    // the send succeeded.
    bool sent = (length == 0 || packet->fn_pContent()->fn_bAppendBytes(payload, length)) &&
                fn_bSendPacket(packet);
    packet->fn_vRelease();
    return sent;
}

bool CBTVODConnection::fn_bSendHandshake() {
    uint8_t bytes[BTVOD_HANDSHAKE_SIZE];
    fn_vBuildHandshake(m_cInfo.aInfoHash, fn_pBTVODPool()->fn_rPeerId().data(), bytes);
    return fn_bSendMessage(BTVOD_PACKET_HANDSHAKE, bytes, sizeof(bytes));
}

bool CBTVODConnection::fn_bSendBitfield() {
    const uint32_t needed = fn_nBitfieldBytes(m_cGeometry.nPieceCount);
    std::vector<uint8_t> bytes(needed);
    uint32_t length = needed;
    fn_pBTVODPool()->fn_pHost()->fn_vGetTorrentPieceBitmap(m_nTaskKey, bytes.data(), length);
    // If the store's bitmap has another size, no BITFIELD is sent and false is returned.
    if (length != needed) {
        fn_vPrintDiag(DIAG_ENGINE,
                      "CBTVODConnection: the store gave a bitmap of %u bytes, not %u\n", length,
                      needed);
        return false;
    }
    fn_vClearSpareBits(bytes.data(), bytes.size(), m_cGeometry.nPieceCount);
    return fn_bSendMessage(BTVOD_PACKET_BITFIELD, bytes.data(), bytes.size());
}

bool CBTVODConnection::fn_bSendRequest(int64_t offset, int32_t length) {
    // Refused before ESTABLISHED, and for a task without a positive piece length, since
    // writeBlockReference divides by it.
    if (m_eState != BTVODWireState::ESTABLISHED || m_cGeometry.nPieceLength <= 0)
        return false;
    uint8_t payload[12];
    writeBlockReference(payload, m_cGeometry, offset, length);
    // The trace shows the VOD piece index, offset / VOD_PIECE_SIZE, not the torrent piece.
    fn_vPrintDiag(DIAG_TRACE, "sending request : %d, offset : %d, length : %d\n",
                  static_cast<int>(offset / BTVODTaskInfo::VOD_PIECE_SIZE),
                  static_cast<int>(offset), length);
    return fn_bSendMessage(BTVOD_PACKET_REQUEST, payload, sizeof(payload));
}

bool CBTVODConnection::fn_bSendCancel(int64_t offset, int32_t length) {
    if (m_eState != BTVODWireState::ESTABLISHED || m_cGeometry.nPieceLength <= 0)
        return false;
    uint8_t payload[12];
    writeBlockReference(payload, m_cGeometry, offset, length);
    return fn_bSendMessage(BTVOD_PACKET_CANCEL, payload, sizeof(payload));
}

bool CBTVODConnection::fn_bSendHave(uint32_t torrentPiece) {
    if (m_eState != BTVODWireState::ESTABLISHED)
        return false;
    uint8_t payload[4];
    fn_vWriteU32BE(payload, torrentPiece);
    return fn_bSendMessage(BTVOD_PACKET_HAVE, payload, sizeof(payload));
}

bool CBTVODConnection::fn_bOnConnected() {
    // Both clocks restart at connect, so the handshake timeout counts from the connection, not
    // from construction.
    m_nConnectTime = nowSeconds();
    m_nOpenedAt = fn_nNowMillis();
    std::string local;
    fn_vGetLocalAddress(local, m_usLocalPort);
    // Our handshake goes at once; BITFIELD and UNCHOKE wait for the peer's handshake,
    // since some clients drop a connection on which anything follows a handshake
    // before their own.
    return fn_bSendHandshake();
}

void CBTVODConnection::fn_vOnHandshake(const Packet& packet) {
    const bool outgoing = fn_bIsOutgoing();
    // An incoming connection learns the peer's address from the socket, cut to
    // PeerAddress::TEXT_MAX characters.
    if (!outgoing) {
        std::string address;
        uint16_t port = 0;
        fn_vGetRemoteAddress(address, port);
        m_cPeer.sAddress = address.substr(0, PeerAddress::TEXT_MAX);
        m_cPeer.usPort = port;
    }
    fn_vPrintDiag(DIAG_ENGINE,
                  "CBTVODConnection::fn_vOnHandshake receiv a handshake notif: %s-%d\n",
                  m_cPeer.sAddress.c_str(), m_cPeer.usPort);
    BTVODHandshake handshake;
    if (packet.fn_pContent()->fn_nLength() != BTVOD_HANDSHAKE_SIZE ||
        !fn_bParseHandshake(packet.fn_pContent()->fn_pData(), handshake)) {
        fn_vDrop("not a BitTorrent handshake", DropKind::VIOLATION);
        return;
    }
    CBTVODConnectionsPool* pool = fn_pBTVODPool();
    BTVODTaskInfo info;
    // A dialled connection must get back the info-hash it was bound to. An unknown hash, or a
    // mismatch, closes without banning.
    if (!pool->fn_bFindTask(handshake.aInfoHash, info) ||
        (outgoing && std::memcmp(info.aInfoHash, m_cInfo.aInfoHash, 20) != 0)) {
        fn_vPrintDiag(DIAG_ENGINE, "一个不明来历的种子连接到来,被强制关闭!\n");
        fn_vRefuse();
        return;
    }
    // An incoming connection is bound only now, once its info-hash names a task.
    if (!outgoing) {
        m_nConnectTime = nowSeconds();
        fn_vBind(info, m_cPeer, pool->fn_pBudgetOf(info.nTaskKey));
    }
    std::memcpy(m_aPeerId.data(), handshake.aPeerId, BTVOD_PEER_ID_SIZE);
    std::string peerIdLine;
    for (uint8_t b : m_aPeerId)
        peerIdLine += std::to_string(b) + ' ';
    fn_vPrintDiag(DIAG_ENGINE, "peerid ===================\n%s\n", peerIdLine.c_str());
    // Whether the peer id carries our prefix is kept in m_bOurs, which fn_vCopyState reports.
    m_bOurs = fn_bIsOurPeerId(handshake.aPeerId);
    switch (pool->fn_eAdmit(this)) {
    case BTVODAdmission::ADMITTED:
        break;
    case BTVODAdmission::DUPLICATE:
        fn_vPrintDiag(DIAG_ENGINE, "检测到和相同peerid的节点建立重复连接，已删除其中一个连接\n");
        fn_vRefuse();
        return;
    case BTVODAdmission::FULL:
        fn_vPrintDiag(DIAG_ENGINE, "由于该种子的连接数太多，一个连接请求被拒绝!\n");
        fn_vRefuse();
        return;
    case BTVODAdmission::OURSELVES:
        // The accepting end records the dialler's port. The dialler's fn_vOnClose then finds its
        // own local port recorded and bans the address.
        if (!outgoing)
            pool->fn_vNoteSelfConnection(m_cPeer.usPort);
        fn_vDrop("a connection to ourselves", DropKind::FAILURE);
        return;
    case BTVODAdmission::REFUSED:
        fn_vDrop("a peer refused for wrong data", DropKind::FAILURE);
        return;
    case BTVODAdmission::NO_TASK:
        fn_vPrintDiag(DIAG_ENGINE, "一个不明来历的种子连接到来,被强制关闭!\n");
        fn_vRefuse();
        return;
    }
    // Only an accepting connection sends its handshake here, once admitted.
    if (!outgoing)
        fn_bSendHandshake();
    fn_bSendBitfield();
    // Every admitted peer is unchoked right after the BITFIELD.
    fn_bSendMessage(BTVOD_PACKET_UNCHOKE, nullptr, 0);
    // Requests, cancels and HAVEs may follow only now, after the BITFIELD.
    m_eState = BTVODWireState::ESTABLISHED;
    fn_vPrintDiag(DIAG_ENGINE,
                  "CBTVODConnection::fn_vOnHandshake receiv a new connection notif: %s-%d\n",
                  m_cPeer.sAddress.c_str(), m_cPeer.usPort);
    // The scheduler learns of the neighbour only after it is ESTABLISHED.
    pool->fn_pHost()->fn_vOnPeerEvent(BTVOD_EVENT_PEER_CONNECTED, m_nTaskKey, m_cPeer);
}

void CBTVODConnection::fn_vOnHave(const uint8_t* payload, size_t length) {
    uint32_t index = 0;
    // A short payload, or an index at or past the piece count, is ignored without dropping the
    // peer.
    if (!fn_bParseHave(payload, length, index) || index >= m_cGeometry.nPieceCount)
        return;
    std::lock_guard<std::mutex> guard(m_mxBitmap);
    m_cPeerPieces.fn_vSetBit(index);
}

void CBTVODConnection::fn_vOnBitfield(const uint8_t* payload, size_t length) {
    // The length must equal (pieces + 7) / 8 exactly. Example: 10 pieces need 2 bytes, and a
    // payload of 1 or 3 bytes drops the peer.
    if (length != fn_nBitfieldBytes(m_cGeometry.nPieceCount)) {
        fn_vDrop("a BITFIELD of the wrong length", DropKind::VIOLATION);
        return;
    }
    {
        std::vector<uint8_t> bytes(payload, payload + length);
        // Spare bits are cleared in a copy, so whatever a peer sets there never counts as a piece.
        fn_vClearSpareBits(bytes.data(), bytes.size(), m_cGeometry.nPieceCount);
        std::lock_guard<std::mutex> guard(m_mxBitmap);
        m_cPeerPieces.fn_vSetBytes(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                   m_cGeometry.nPieceCount);
    }
    fn_pBTVODPool()->fn_vNoteNeighbourChange();
    // INTERESTED follows every accepted BITFIELD, whatever pieces it lists.
    fn_bSendMessage(BTVOD_PACKET_INTERESTED, nullptr, 0);
}

void CBTVODConnection::fn_vOnRequest(const uint8_t* payload, size_t length) {
    BTVODBlockRef block;
    // A payload under 12 bytes and a zero length are ignored. A length above the limit, or a block
    // beyond the task, drops the peer.
    if (!fn_bParseBlockRef(payload, length, block))
        return;
    switch (fn_eCheckRequest(block, m_cGeometry)) {
    case BTVODRequestCheck::REQUEST_OK:
        break;
    case BTVODRequestCheck::REQUEST_EMPTY:
        return;
    case BTVODRequestCheck::REQUEST_TOO_LONG:
        fn_vDrop("a REQUEST above the longest served", DropKind::VIOLATION);
        return;
    case BTVODRequestCheck::REQUEST_OUTSIDE_TASK:
        fn_vDrop("a REQUEST beyond the task", DropKind::VIOLATION);
        return;
    }
    const int64_t offset = fn_nBlockOffset(m_cGeometry, block.nIndex, block.nBegin);
    const int32_t wanted = static_cast<int32_t>(block.nLength);
    std::lock_guard<std::mutex> guard(m_mxRequests);
    // A repeated request keeps its place and takes the new length.
    for (BTVODByteRange& queued : m_dqRequests)
        if (queued.nOffset == offset) {
            queued.nLength = wanted;
            return;
        }
    // Once MAX_QUEUED_UPLOADS are queued, further new requests are dropped silently.
    if (m_dqRequests.size() < MAX_QUEUED_UPLOADS)
        m_dqRequests.push_back({offset, wanted});
}

void CBTVODConnection::fn_vOnCancel(const uint8_t* payload, size_t length) {
    BTVODBlockRef block;
    // Only the offset matters: every queued request at that offset is removed, whatever length the
    // CANCEL names.
    if (!fn_bParseBlockRef(payload, length, block) || m_cGeometry.nPieceLength <= 0)
        return;
    const int64_t offset = fn_nBlockOffset(m_cGeometry, block.nIndex, block.nBegin);
    std::lock_guard<std::mutex> guard(m_mxRequests);
    std::erase_if(m_dqRequests, [offset](const BTVODByteRange& r) { return r.nOffset == offset; });
}

void CBTVODConnection::fn_vOnPiece(Packet& packet) {
    BTVODPieceRef piece;
    switch (fn_eParsePiece(packet.fn_pContent()->fn_pData(), packet.fn_pContent()->fn_nLength(),
                           m_cGeometry, piece)) {
    case BTVODPieceCheck::PIECE_OK:
        break;
    case BTVODPieceCheck::PIECE_SHORT:
        return;
    case BTVODPieceCheck::PIECE_OUTSIDE_TASK:
        fn_vDrop("a PIECE beyond the task", DropKind::VIOLATION);
        return;
    }
    const int64_t offset = fn_nBlockOffset(m_cGeometry, piece.nIndex, piece.nBegin);
    // Example: data covering part of one VOD piece and all of the next gives first = the next
    // piece and count 1. Only that whole piece is reported.
    uint32_t first = 0, count = 0;
    fn_vWholeVodPieces(offset, piece.nLength, m_cGeometry.nTotalLength,
                       BTVODTaskInfo::VOD_PIECE_SIZE, first, count);
    if (count == 0)
        return; // no whole VOD piece: nothing the store would keep
    CBTVODConnectionsPool* pool = fn_pBTVODPool();
    // The download is recorded only when at least one whole VOD piece is reported, and the byte
    // count is the whole PIECE's data.
    pool->fn_vRecordDownload(m_cInfo.sName, piece.nLength);
    std::vector<uint32_t> pieces(count);
    for (uint32_t i = 0; i < count; ++i)
        pieces[i] = first + i;
    // The host receives the packet together with the VOD piece numbers first to first + count - 1.
    pool->fn_pHost()->fn_vOnPiecesReceived(m_nTaskKey, m_cPeer, pieces, &packet);
}

size_t CBTVODConnection::fn_nQueuedUploads() {
    std::lock_guard<std::mutex> guard(m_mxRequests);
    return m_dqRequests.size();
}

void CBTVODConnection::fn_vServeUploads(int64_t now) {
    CBTVODConnectionsPool* pool = fn_pBTVODPool();
    CIntfVODPoolHost* host = pool->fn_pHost();
    // Settings are read once per call, so one pass serves under one set of limits.
    const BTVODSpeedSettings settings = BTVODSpeedSettings::fn_cCurrent();
    uint64_t served = 0;
    for (;;) {
        // A peer that does not take its bytes gets no more until its queue drains.
        if (fn_bAboveSendHighWater())
            break;
        // The budget is checked before a request is taken from the queue, so a refused request
        // stays at the front.
        if (m_pBudget && !m_pBudget->fn_bMaySend(m_bLan, now, settings))
            break;
        int64_t offset = 0;
        int32_t length = 0;
        {
            std::lock_guard<std::mutex> guard(m_mxRequests);
            if (m_dqRequests.empty())
                break;
            offset = m_dqRequests.front().nOffset;
            length = m_dqRequests.front().nLength;
            m_dqRequests.pop_front();
        }
        // A request whose data the store does not have complete is dropped.
        CBTVODPieceMessage* message = host->fn_pReadPiece(m_nTaskKey, offset, length);
        // A request the store cannot read is already popped and is not retried.
        if (!message)
            continue;
        const uint8_t* data = nullptr;
        size_t bytes = 0;
        const bool sent =
            message->fn_bGetData(data, bytes) && fn_bSendPacket(message->fn_pGetPacket());
        message->fn_vRelease();
        // A failed send ends the pass, and the request is not requeued.
        if (!sent)
            break;
        served += bytes;
        if (m_pBudget)
            m_pBudget->fn_vSpent(m_bLan, bytes);
        pool->fn_vRecordUpload(m_nTaskKey, m_cInfo.sName, bytes);
    }
    // The host's upload total is raised once per pass, by the bytes actually sent.
    if (served > 0)
        host->fn_vAddUploaded(m_nTaskKey, served);
}

bool CBTVODConnection::fn_bOnTimer() {
    const int64_t now = fn_nNowMillis();
    const BTVODWireState state = m_eState.load();
    if (state == BTVODWireState::CLOSED)
        return true;
    if (state == BTVODWireState::AWAITING_HANDSHAKE) {
        // Until the handshake, only the timeout runs: a connected socket with no handshake after
        // HANDSHAKE_TIMEOUT_MS is dropped without a ban.
        if (fn_bIsConnected() && now - m_nOpenedAt.load() > HANDSHAKE_TIMEOUT_MS)
            fn_vDrop("no handshake in time", DropKind::FAILURE);
        return true;
    }
    fn_vServeUploads(now);
    // A keep-alive goes out whenever the period has passed, whatever else was sent.
    if (now - m_nLastKeepAlive > g_nBTVOD_DEF_KEEPALIVE_PERIOD.load()) {
        fn_bSendMessage(BTVOD_PACKET_KEEPALIVE, nullptr, 0);
        m_nLastKeepAlive = now;
    }
    // The meter is ticked on every timer with the current period and choke state.
    m_cMeter.fn_bTick(now, BTVODSpeedSettings::fn_cCurrent().nPeriodMs, m_bChokedByPeer.load());
    return true;
}

void CBTVODConnection::fn_vCopyState(BTVODNeighbourState& state) {
    state.bOurs = m_bOurs.load();
    state.bLan = m_bLan.load();
    {
        std::lock_guard<std::mutex> guard(m_mxBitmap);
        // The peer bitmap is copied whole under its mutex. The other values are read one by one,
        // so they may come from different moments.
        state.cPieces = m_cPeerPieces;
    }
    state.bChokedByPeer = m_bChokedByPeer.load();
    state.fDownRate = m_cMeter.fn_fDownRate();
    state.fUpRate = m_cMeter.fn_fUpRate();
    state.fTotalReceived = m_cMeter.fn_fTotalReceived();
    state.fTotalSent = m_cMeter.fn_fTotalSent();
    state.nConnectTime = m_nConnectTime.load();
}

void CBTVODConnection::fn_vOnClose() {
    // The state is marked CLOSED first, so nothing decoded afterwards acts.
    m_eState = BTVODWireState::CLOSED;
    CBTVODConnectionsPool* pool = fn_pBTVODPool();
    // A dial that reached ourselves (the accepting end said so): never again.
    if (fn_bIsOutgoing() && m_usLocalPort != 0 && pool->fn_bTakeSelfConnection(m_usLocalPort))
        pool->fn_vRejectPeer(m_nTaskKey, m_cPeer);
    // The pool forgets the connection on every close.
    pool->fn_vUnregister(this);
}
