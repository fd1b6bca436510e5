// The distribution engine's connections and the viewer's scheduling: the pool keeps
// the peers' buffer maps as holder tables, assigns the request window's missing
// packets to holders on its periodic pass, re-requests what a failing peer left,
// and moves between the scheduling states. A source node's pool only serves.
#pragma once

#include "BlockWait.h"
#include "BufferMap.h"
#include "CConnectionsPool.h"
#include "CRWLock.h"
#include "PeerAddress.h"
#include "PeerRecord.h"
#include "RequestAssignment.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class LiveDistributionClient;
class LiveDistributionEngine;

enum class SchedulingState : int32_t { Streaming = 0, Stalled = 1, Seeking = 2 };
const char* fn_sSchedulingStateText(SchedulingState state);

enum class HeaderState : int32_t { NotAsked = 0, Asked = 1, Received = 3 };

// Connections past which newcomers are refused, and known peers past which they
// are redirected.
inline constexpr int DIVE_CONNECTIONS_MAX = 50;
inline constexpr size_t DIVE_KNOWN_PEERS_MAX = 10;
// How long a pass waits for a block to complete.
inline constexpr int64_t DIVE_BLOCK_WAIT_MICROS = 9600000;

struct DistributionStats {
    SchedulingState eState = SchedulingState::Seeking;
    int nNeighbours = 0;
    // Data payload bytes received and sent since the pool started or was reset.
    uint64_t nBytesIn = 0;
    uint64_t nBytesOut = 0;
    // Packets and stubs the request window flushed into the packet window.
    uint64_t nFlushedData = 0;
    uint64_t nFlushedStubs = 0;
};

class LiveDistributionClientsMgr : public CConnectionsPool {
public:
    LiveDistributionClientsMgr(CNetEngine* socketEngine, LiveDistributionEngine* engine);
    ~LiveDistributionClientsMgr() override;

    bool fn_bOnTimer() override;
    CConnection* fn_pCreateConnection() override;

    LiveDistributionEngine* GetEngine() const { return m_pEngine; }
    SchedulingState GetState() const { return m_eState.load(); }
    BufferMap GetOwnBufferMap();
    // Rebuilt from the window now: what a newly greeted peer is sent first.
    BufferMap GetFreshBufferMap();
    int64_t GetStartTime() const { return m_nStartMs.load(); }
    uint32_t GetBytesReceivedTotal() const { return static_cast<uint32_t>(m_nBytesReceived); }
    uint32_t GetBytesSentTotal() const { return static_cast<uint32_t>(m_nBytesSent); }
    DistributionStats GetStats();

    // Called by the connections.
    void OnRefused() { ++m_nRefusals; }
    void OnDataReceived(uint64_t bytes, uint64_t closedWindowBytes);
    void OnDataSent(uint64_t bytes, uint64_t closedWindowBytes);
    void OnConnectionClosed(LiveDistributionClient* client, bool wasEstablished);
    // A peer whose hello was taken: from now on it may be asked for re-requests and
    // named in redirects.
    void OnHandshaken(LiveDistributionClient* client);
    // Re-requests the packets asked from `peer` while streaming.
    void OnPeerFailed(const PeerAddress& peer);
    // Names another holder of seq than `peer` as the source of its slot.
    void OnNotHave(uint32_t seq, const PeerAddress& peer);
    // Whether a header request is due, and noting that one was sent.
    [[nodiscard]] bool IsHeaderRequestDue(bool haveHeader);
    void OnHeaderReceived() { m_eHeader = HeaderState::Received; }
    bool IsHeaderReceived() const { return m_eHeader.load() == HeaderState::Received; }
    [[nodiscard]] bool IsPeerKnown(const PeerAddress& peer);
    size_t GetKnownPeerCount();
    // The peers of the peer map, for a peer list.
    std::vector<PeerRecord> GetKnownPeers();
    // The first handshaken connection whose peer's third identity starts with the
    // same 4 bytes; false when there is none.
    [[nodiscard]] bool FindRedirectTarget(const uint8_t* thirdId,
                                          const LiveDistributionClient* asker, PeerAddress& out);

    // Back to the initial state: Seeking, counters zero, tables emptied, connections closed.
    void Reset();

private:
    struct KnownPeer {
        PeerRecord cRecord;
        BufferMap cMap;
    };

    void fn_vRebuildOwnBufferMap();
    void fn_vConnectToMorePeers();
    void fn_vRebuildPeerMap();
    // Rebuilds the holder tables; `full` takes every block, else those from the request
    // limit on. Returns whether the last peer's map starts above the request limit.
    bool fn_bRefreshHolders(bool full);
    [[nodiscard]] bool fn_bNextStepPossible();
    void fn_vChooseStartingPoint();
    void fn_vSchedulingPass();
    void fn_vReRequestPass();
    [[nodiscard]] bool fn_bEveryPendingOffered();
    // Records the plan in the request window and sends one Request per peer.
    void fn_vSendPlan(const RequestPlan& plan);
    void fn_vRunSeeking(int connections);
    void fn_vRunStreaming();
    void fn_vRunStalled();
    // Where a block wait leads: the state once a block completed, the state once it
    // timed out, and whether a time-out also dials more peers.
    struct WaitOutcomes {
        SchedulingState eCompleted;
        SchedulingState eTimedOut;
        bool bConnectOnTimeout = false;
    };
    void fn_vStartWait(std::vector<int64_t> stepMicros, const WaitOutcomes& outcomes);
    // Moves a running block wait on; true while it still runs.
    [[nodiscard]] bool fn_bWaitStillRuns();

    // Sends the own buffer map to every handshaken peer now.
    void fn_vAnnounceBufferMap();

    // Timer thread only: the scheduling pass's block wait and where it leads.
    BlockWait m_cWait;
    // Timer thread only: the request window's block completions already announced.
    uint64_t m_nAnnouncedCompletions = 0;
    WaitOutcomes m_cWaitOutcomes{SchedulingState::Streaming, SchedulingState::Seeking};

    std::atomic<SchedulingState> m_eState{SchedulingState::Seeking};
    LiveDistributionEngine* m_pEngine;
    std::atomic<HeaderState> m_eHeader{HeaderState::NotAsked};
    std::atomic<int64_t> m_nHeaderRequestMs{0};
    static constexpr int MIN_CONNECTIONS = 2;
    std::atomic<uint64_t> m_nBytesReceived{0};
    std::atomic<uint64_t> m_nBytesSent{0};
    std::atomic<uint64_t> m_nPayloadIn{0};
    std::atomic<uint64_t> m_nPayloadOut{0};
    std::atomic<int64_t> m_nStartMs;
    // The holder tables, under m_lkHolders.
    CRWLock m_lkHolders;
    HolderTables m_cHolders;
    // Rebuilt by the timer thread; read by the read thread's Hello handling.
    std::mutex m_mxPeers;
    std::map<PeerAddress, KnownPeer> m_mPeers;
    CRWLock m_lkTried;
    std::vector<PeerAddress> m_vTried;
    std::mutex m_mxOwnMap;
    BufferMap m_cOwnMap;
    std::atomic<int> m_nRefusals{0};
    // The handshaken connections in the order of their hellos. Messages are handled
    // inside the read pass, which holds the connection list's lock; a handler that
    // took that lock again could deadlock behind a waiting writer, so handlers walk
    // this list instead. A connection leaves it before it is destroyed.
    std::mutex m_mxHandshaken;
    std::vector<LiveDistributionClient*> m_vHandshaken;
    // Set when a pool stop interrupts the scheduling waits.
    std::atomic<bool> m_bInterrupted{false};
};
