// One peer connection of the video-on-demand engine: the BitTorrent handshake and
// messages on a connection of the network core. Every peer is unchoked at once and
// never choked; interest is declared on every BITFIELD; uploads are read from the
// store on the connection's tick; keep-alives go out on a fixed period.
//
// Threads: messages are cut and handled on the engine's read thread, the tick runs
// on its timer thread, and the neighbour task sends requests, cancels and HAVEs.
// The peer's bitmap has its own lock (snapshots copy it from another thread); the
// upload requests have theirs, never held while calling the store or sending.
#pragma once

#include "BTVODMessage.h"
#include "BTVODNeighbourState.h"
#include "BTVODPeerWire.h"
#include "BTVODTaskInfo.h"
#include "CBTVODBlockBitmap.h"
#include "CBTVODSpeedMeter.h"
#include "CConnection.h"
#include "PeerAddress.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class CBTVODConnectionsPool;
class CBTVODPacketCont;
class CBTVODUploadBudget;
template <class T> class CPacket;

using BTVODPeerId = std::array<uint8_t, BTVOD_PEER_ID_SIZE>;

enum class BTVODWireState {
    AWAITING_HANDSHAKE, // before the peer's 68 bytes were cut
    ESTABLISHED,        // framed messages; a neighbour of its task
    CLOSED,             // refused or closing: nothing more is cut or handled
};

class CBTVODConnection : public CConnection {
public:
    // Upload requests queued at once; more are ignored until some are served.
    static constexpr size_t MAX_QUEUED_UPLOADS = 1024;
    // Pieces waiting for the disk above which reads from peers pause (about 64 MiB).
    static constexpr size_t PENDING_WRITES_BOUND = 8192;
    // Bytes the receive buffer holds before reads pause.
    static constexpr size_t RECEIVE_BUFFER_BOUND = 4 * 1024 * 1024;
    // A peer that has not completed its handshake by then is dropped.
    static constexpr int64_t HANDSHAKE_TIMEOUT_MS = 30000;

    explicit CBTVODConnection(CBTVODConnectionsPool* pool);
    ~CBTVODConnection() override;

    bool fn_bEncodePacket(CByteBuffer* sendBuffer, CIntfPacket* packet) override;
    CIntfPacket* fn_pDecodePacket(CByteBuffer* recvBuffer) override;
    bool fn_bOnPacket(CIntfPacket* packet) override;
    bool fn_bOnTimer() override;
    bool fn_bOnConnected() override;
    void fn_vOnClose() override;

    // Ties the connection to a task: its descriptor, the peer's address and an empty
    // bitmap of the task's piece count.
    void fn_vBind(const BTVODTaskInfo& info, const PeerAddress& peer,
                  std::shared_ptr<CBTVODUploadBudget> budget);
    // Refuses the connection: nothing more is handled and the pool drops it.
    void fn_vRefuse();

    // Outgoing messages (false when the connection cannot send).
    bool fn_bSendRequest(int64_t offset, int32_t length);
    bool fn_bSendCancel(int64_t offset, int32_t length);
    bool fn_bSendHave(uint32_t torrentPiece);

    // The state record of a neighbour snapshot.
    void fn_vCopyState(BTVODNeighbourState& state);

    BTVODWireState fn_eState() const { return m_eState.load(); }
    int32_t fn_nTaskKey() const { return m_nTaskKey; }
    const PeerAddress& fn_rPeer() const { return m_cPeer; }
    const BTVODPeerId& fn_rPeerId() const { return m_aPeerId; }
    bool fn_bLanPeer() const { return m_bLan; }
    float fn_fDownRate() const { return m_cMeter.fn_fDownRate(); }
    size_t fn_nQueuedUploads();

protected:
    size_t fn_nMaxBuffered() const override;

private:
    using Packet = CPacket<CBTVODPacketCont>;

    CBTVODConnectionsPool* fn_pBTVODPool() const;
    bool fn_bSendMessage(uint8_t id, const uint8_t* payload, size_t length);
    bool fn_bSendHandshake();
    bool fn_bSendBitfield();
    // Why a connection is dropped: a peer that broke the protocol is not dialled
    // again for the task; one that only failed in time or memory may be.
    enum class DropKind { VIOLATION, FAILURE };
    // Prints the reason and closes: nothing more is cut or handled.
    void fn_vDrop(const char* reason, DropKind kind);

    void fn_vOnHandshake(const Packet& packet);
    void fn_vOnHave(const uint8_t* payload, size_t length);
    void fn_vOnBitfield(const uint8_t* payload, size_t length);
    void fn_vOnRequest(const uint8_t* payload, size_t length);
    void fn_vOnCancel(const uint8_t* payload, size_t length);
    void fn_vOnPiece(Packet& packet);

    // Serves queued upload requests while the send queue and the budget allow.
    void fn_vServeUploads(int64_t now);

    std::atomic<BTVODWireState> m_eState{BTVODWireState::AWAITING_HANDSHAKE};
    // Whether the handshake was cut from the receive buffer (receive mutex held).
    bool m_bHandshakeCut = false;
    uint32_t m_nMaxMessageLength = BTVOD_MIN_MESSAGE_BOUND;

    // Set when bound, before the connection becomes a neighbour.
    BTVODTaskInfo m_cInfo;
    BTVODTaskGeometry m_cGeometry;
    int32_t m_nTaskKey = 0;
    PeerAddress m_cPeer;
    std::shared_ptr<CBTVODUploadBudget> m_pBudget;
    std::atomic<bool> m_bLan{false};
    BTVODPeerId m_aPeerId{};
    std::atomic<bool> m_bOurs{false};

    std::mutex m_mxBitmap;
    CBTVODBlockBitmap m_cPeerPieces;
    std::atomic<bool> m_bChokedByPeer{true};

    // Upload requests in the order they arrived, served in that order: serving by
    // ascending offset would starve requests for the end of a file (a media index)
    // behind a stream of requests for earlier data.
    std::mutex m_mxRequests;
    std::deque<BTVODByteRange> m_dqRequests;

    std::atomic<int64_t> m_nConnectTime{0}; // seconds
    uint16_t m_usLocalPort = 0;             // of a dialled connection, once connected
    std::atomic<int64_t> m_nOpenedAt{0};    // ms, for the handshake time limit
    int64_t m_nLastKeepAlive = 0;           // ms, timer thread
    CBTVODSpeedMeter m_cMeter;
};
