// One connection of the live distribution engine: to a viewer or the source node of
// the channel. It frames the DIVE messages, answers requests from the node's
// windows, stores received packets in the request window and keeps the peer's
// latest buffer map for the scheduling pass.
#pragma once

#include "BufferMap.h"
#include "CConnection.h"
#include "DiveWire.h"
#include "PeerAddress.h"
#include "PeerRecord.h"
#include "RateWindow.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class LiveDistributionClientsMgr;

// Bytes queued for a peer beyond which the peer counts as not reading: the
// connection is closed instead of letting the queue grow.
inline constexpr size_t DIVE_SEND_BACKLOG_MAX = 4 * 1024 * 1024;
// A connection that has not said Hello by then, or that we declined and the peer
// left open, is closed.
inline constexpr int64_t DIVE_HELLO_WAIT_MS = 30000;
inline constexpr int64_t DIVE_DECLINED_LINGER_MS = 5000;
inline constexpr int64_t DIVE_BUFFER_MAP_PERIOD_MS = 2400;
inline constexpr int64_t DIVE_HEADER_RETRY_MS = 2000;

class LiveDistributionClient : public CConnection {
public:
    explicit LiveDistributionClient(LiveDistributionClientsMgr* pool);

    bool fn_bEncodePacket(CByteBuffer* sendBuffer, CIntfPacket* packet) override;
    CIntfPacket* fn_pDecodePacket(CByteBuffer* recvBuffer) override;
    bool fn_bOnPacket(CIntfPacket* packet) override;
    bool fn_bOnTimer() override;
    bool fn_bOnConnected() override;
    void fn_vOnClose() override;

    // The record the peer was connected by (outgoing) or noted at its Hello.
    void SetPeerRecord(const PeerRecord& record);
    PeerRecord GetPeerRecord();
    PeerAddress GetPeerAddress();
    // The peer's latest buffer map; false before one arrived.
    [[nodiscard]] bool GetBufferMap(BufferMap& out);
    bool IsHandshaken() const { return m_bHelloReceived.load(); }
    bool IsChokedByPeer() const { return m_bChokedByPeer.load(); }
    std::array<uint8_t, DIVE_ID_SIZE> GetThirdId();
    uint32_t GetOutstanding() const { return m_nOutstanding.load(); }
    void SetOutstanding(uint32_t count) { m_nOutstanding = count; }

    // Sends a message whose payload `write` appends; false when it could not be queued.
    bool SendMessage(uint8_t type, const std::function<bool(CByteBuffer&)>& write = nullptr);
    bool SendRequest(const std::vector<uint32_t>& seqs);
    // Sends the buffer map the pool's timer last built at once, outside the period:
    // peers learn of a block this node just completed before they ask the source.
    bool AnnounceBufferMap();

private:
    void fn_vOnChoke();
    void fn_vOnUnchoke();
    void fn_vOnRedirect(const uint8_t* payload, size_t length);
    bool fn_bOnBufferMap(const uint8_t* payload, size_t length);
    void fn_vOnRequest(const uint8_t* payload, size_t length);
    void fn_vOnData(const uint8_t* payload, size_t length);
    void fn_vOnNotHave(const uint8_t* payload, size_t length);
    bool fn_bOnHello(const uint8_t* payload, size_t length);
    void fn_vOnHeader(const uint8_t* payload, size_t length);
    void fn_vSetChokingPeer(bool choking);
    void fn_vDecline(uint8_t type, const std::function<bool(CByteBuffer&)>& write);
    bool fn_bSendHello();
    // Which copy of the own buffer map goes out: the one the timer last built, or one
    // built from the window now.
    enum class MapAge { Cached, Fresh };
    bool fn_bSendOwnBufferMap(MapAge age);
    size_t fn_nQueuedBytes();

    LiveDistributionClientsMgr* m_pMgr;
    std::mutex m_mxPeer;
    PeerRecord m_cPeer;
    BufferMap m_cPeerMap;
    bool m_bHasPeerMap = false;
    std::array<uint8_t, DIVE_ID_SIZE> m_aThirdId{};
    std::atomic<bool> m_bChokedByPeer{true};
    std::atomic<bool> m_bChokingPeer{true};
    std::atomic<bool> m_bHelloReceived{false};
    std::atomic<bool> m_bChokeLatch{false};
    std::atomic<uint32_t> m_nOutstanding{0};
    std::atomic<int64_t> m_nLastMapSentMs{0};
    std::atomic<int64_t> m_nCreatedMs;
    // Set when this side declined the peer (Refuse or Redirect).
    std::atomic<int64_t> m_nDeclinedMs{0};
    // Touched on the read thread only.
    RateWindow m_cReceived;
    std::mutex m_mxSent;
    RateWindow m_cSent;
};
