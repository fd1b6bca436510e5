/*
 * Runs a viewer's side of live distribution. Connections report traffic, hellos and closes here.
 * On each tick the timer rebuilds the own buffer map and collects each handshaken peer's buffer
 * map into the peer map. It turns those maps into holder tables of whole blocks and single
 * packets, and hands missing sequence numbers to holders through the engine's request window. Each
 * tick runs one pass of the current scheduling state, and a block wait started by that pass picks
 * the next state once a block completes or the wait times out. A source's tick only runs the base
 * pool.
 */
#include "LiveDistributionClientsMgr.h"

#include "CTimeService.h"
#include "Diagnostics.h"
#include "LiveDistributionClient.h"
#include "LiveDistributionEngine.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
// Packets per block of the request window; the holder tables, the starting-point search and the
// request limit growth all step in units of it.
constexpr uint32_t BLOCK = RequestWindow::BLOCK;

} // namespace

// A value outside the enum, such as a cast integer, reads as "?".
const char* fn_sSchedulingStateText(SchedulingState state) {
    switch (state) {
    case SchedulingState::Streaming:
        return "streaming";
    case SchedulingState::Stalled:
        return "stalled";
    case SchedulingState::Seeking:
        return "seeking";
    }
    return "?";
}

// The start time counts from construction until Reset sets it again, and is what GetStartTime
// reports.
LiveDistributionClientsMgr::LiveDistributionClientsMgr(CNetEngine* socketEngine,
                                                       LiveDistributionEngine* engine)
    : CConnectionsPool(socketEngine), m_pEngine(engine), m_nStartMs(fn_nNowMillis()) {
    // Requests and rate windows are paced by the tick.
    fn_vSetTickRate(TickRate::WhileConnected);
}

LiveDistributionClientsMgr::~LiveDistributionClientsMgr() {
    // Closing connections report to this pool.
    fn_vDestroyConnections();
}

// Every connection of this pool is a LiveDistributionClient; the static casts elsewhere in this
// file rely on it.
CConnection* LiveDistributionClientsMgr::fn_pCreateConnection() {
    return new LiveDistributionClient(this);
}

BufferMap LiveDistributionClientsMgr::GetOwnBufferMap() {
    std::lock_guard<std::mutex> guard(m_mxOwnMap);
    return m_cOwnMap;
}

// The rebuild and the copy take the lock separately, so a rebuild running between them may hand
// back an even newer map.
BufferMap LiveDistributionClientsMgr::GetFreshBufferMap() {
    fn_vRebuildOwnBufferMap();
    return GetOwnBufferMap();
}

// The engine builds the map before the lock is taken, so readers of the own map wait only for the
// copy.
void LiveDistributionClientsMgr::fn_vRebuildOwnBufferMap() {
    const BufferMap map = m_pEngine->BuildBufferMap();
    std::lock_guard<std::mutex> guard(m_mxOwnMap);
    m_cOwnMap = map;
}

// Neighbours are the connections whose hello was taken; the flush counters come from the request
// window, not from this pool.
DistributionStats LiveDistributionClientsMgr::GetStats() {
    DistributionStats stats;
    stats.eState = m_eState.load();
    fn_vForEachConnection([&](CConnection* connection) {
        if (static_cast<LiveDistributionClient*>(connection)->IsHandshaken())
            ++stats.nNeighbours;
    });
    stats.nBytesIn = m_nPayloadIn.load();
    stats.nBytesOut = m_nPayloadOut.load();
    stats.nFlushedData = m_pEngine->GetRequestWindow().GetFlushedData();
    stats.nFlushedStubs = m_pEngine->GetRequestWindow().GetFlushedStubs();
    return stats;
}

// bytes feeds the payload total shown in the stats; closedWindowBytes feeds the total that
// GetBytesReceivedTotal reports truncated to 32 bits.
void LiveDistributionClientsMgr::OnDataReceived(uint64_t bytes, uint64_t closedWindowBytes) {
    m_nPayloadIn += bytes;
    m_nBytesReceived += closedWindowBytes;
}

void LiveDistributionClientsMgr::OnDataSent(uint64_t bytes, uint64_t closedWindowBytes) {
    m_nPayloadOut += bytes;
    m_nBytesSent += closedWindowBytes;
}

void LiveDistributionClientsMgr::OnHandshaken(LiveDistributionClient* client) {
    std::lock_guard<std::mutex> guard(m_mxHandshaken);
    m_vHandshaken.push_back(client);
}

void LiveDistributionClientsMgr::OnConnectionClosed(LiveDistributionClient* client,
                                                    bool wasEstablished) {
    {
        // The client leaves the handshaken list first, so no handler and no re-request below can
        // pick it again.
        std::lock_guard<std::mutex> guard(m_mxHandshaken);
        std::erase(m_vHandshaken, client);
    }
    const PeerAddress peer = client->GetPeerAddress();
    // A peer whose connection was up may be tried again; one that could not be reached
    // stays tried, so that it is not dialled on every pass.
    if (wasEstablished) {
        CWriteGuard guard(m_lkTried);
        std::erase(m_vTried, peer);
    }
    // Only a handshaken peer can hold assigned requests, and only in Streaming are they moved at
    // once; in other states the state's own pass takes care of them.
    if (client->IsHandshaken() && m_eState.load() == SchedulingState::Streaming)
        OnPeerFailed(peer);
}

// Finds one idle handshaken peer that holds every packet still pending from the failed peer, and
// moves them all to it in one request. Nothing happens when nothing is pending or no single peer
// holds them all.
void LiveDistributionClientsMgr::OnPeerFailed(const PeerAddress& peer) {
    RequestWindow& window = m_pEngine->GetRequestWindow();
    const std::vector<uint32_t> pending = window.PendingNumbers(&peer);
    if (pending.empty())
        return;
    // Keyed by address, so candidates are tried in address order rather than hello order, and a
    // second connection to the same address is left out.
    std::map<PeerAddress, LiveDistributionClient*> idle;
    // This lock stays held until the request is sent, and m_lkHolders is taken while it is held.
    std::lock_guard<std::mutex> guard(m_mxHandshaken);
    for (LiveDistributionClient* client : m_vHandshaken) {
        const PeerAddress address = client->GetPeerAddress();
        if (client->fn_bIsOpen() && client->GetOutstanding() == 0 && !(address == peer))
            idle.emplace(address, client);
    }
    LiveDistributionClient* taker = nullptr;
    PeerAddress takerAddress;
    {
        CReadGuard holders(m_lkHolders);
        for (const auto& [address, client] : idle) {
            const bool holdsAll = std::all_of(pending.begin(), pending.end(), [&](uint32_t seq) {
                return m_cHolders.HoldersOf(seq).contains(address);
            });
            if (holdsAll) {
                taker = client;
                takerAddress = address;
                break;
            }
        }
    }
    // Nobody holds them all: the Stalled state's re-request pass catches up later.
    if (!taker)
        return;
    // The slots are marked before sending and the send result is ignored, so a failed send still
    // leaves them recorded under the taker.
    for (uint32_t seq : pending)
        window.MarkRequested(seq, takerAddress);
    taker->SetOutstanding(static_cast<uint32_t>(pending.size()));
    (void)taker->SendRequest(pending);
}

// Looks for another holder of seq, first in the whole-block table under its block's first number,
// then in the single-packet table; with a block length of 64, seq 130 is looked up under 128. The
// first holder other than peer in address order wins. When there is none, the slot keeps its
// source.
void LiveDistributionClientsMgr::OnNotHave(uint32_t seq, const PeerAddress& peer) {
    PeerAddress other;
    bool found = false;
    {
        CReadGuard guard(m_lkHolders);
        auto pick = [&](const std::map<uint32_t, std::set<PeerAddress>>& table, uint32_t key) {
            auto it = table.find(key);
            if (found || it == table.end())
                return;
            for (const PeerAddress& holder : it->second) {
                if (!(holder == peer)) {
                    other = holder;
                    found = true;
                    return;
                }
            }
        };
        pick(m_cHolders.mBlockHolders, seq - seq % BLOCK);
        pick(m_cHolders.mPacketHolders, seq);
    }
    // The next re-request pass asks the new source.
    if (found)
        m_pEngine->GetRequestWindow().MarkRequested(seq, other);
}

// Asks at most once per DIVE_HEADER_RETRY_MS while no header is held. A first call returns true
// and stamps the time, calls within the retry span return false, and the next call after it
// returns true again. A Received state without a header also counts as due.
bool LiveDistributionClientsMgr::IsHeaderRequestDue(bool haveHeader) {
    if (haveHeader)
        return false;
    const int64_t now = fn_nNowMillis();
    const HeaderState state = m_eHeader.load();
    if (state == HeaderState::Asked && now - m_nHeaderRequestMs.load() <= DIVE_HEADER_RETRY_MS)
        return false;
    m_eHeader = HeaderState::Asked;
    m_nHeaderRequestMs = now;
    return true;
}

bool LiveDistributionClientsMgr::IsPeerKnown(const PeerAddress& peer) {
    std::lock_guard<std::mutex> guard(m_mxPeers);
    return m_mPeers.contains(peer);
}

size_t LiveDistributionClientsMgr::GetKnownPeerCount() {
    std::lock_guard<std::mutex> guard(m_mxPeers);
    return m_mPeers.size();
}

std::vector<PeerRecord> LiveDistributionClientsMgr::GetKnownPeers() {
    std::lock_guard<std::mutex> guard(m_mxPeers);
    std::vector<PeerRecord> peers;
    for (const auto& [address, known] : m_mPeers)
        peers.push_back(known.cRecord);
    return peers;
}

// thirdId must point at 4 or more bytes, and only those are compared; the asker itself is skipped,
// so it is never named as its own target.
bool LiveDistributionClientsMgr::FindRedirectTarget(const uint8_t* thirdId,
                                                    const LiveDistributionClient* asker,
                                                    PeerAddress& out) {
    std::lock_guard<std::mutex> guard(m_mxHandshaken);
    for (LiveDistributionClient* client : m_vHandshaken) {
        if (client != asker && std::memcmp(client->GetThirdId().data(), thirdId, 4) == 0) {
            out = client->GetPeerAddress();
            return true;
        }
    }
    return false;
}

// Connections go first, while the tables they update on closing still exist; each table and
// counter is then emptied under its own lock.
void LiveDistributionClientsMgr::Reset() {
    fn_vDestroyConnections();
    // No engine thread ticks the pool any more.
    m_cWait.Cancel();
    m_eState = SchedulingState::Seeking;
    m_nBytesReceived = 0;
    m_nBytesSent = 0;
    m_nPayloadIn = 0;
    m_nPayloadOut = 0;
    m_nStartMs = fn_nNowMillis();
    {
        CWriteGuard guard(m_lkHolders);
        m_cHolders = HolderTables();
    }
    {
        std::lock_guard<std::mutex> guard(m_mxPeers);
        m_mPeers.clear();
    }
    {
        CWriteGuard guard(m_lkTried);
        m_vTried.clear();
    }
    m_eHeader = HeaderState::NotAsked;
    {
        std::lock_guard<std::mutex> guard(m_mxOwnMap);
        m_cOwnMap = BufferMap();
    }
    m_nRefusals = 0;
}

// Dials each tracker peer not yet tried, skipping the own address and any record with port 0.
void LiveDistributionClientsMgr::fn_vConnectToMorePeers() {
    std::vector<PeerRecord> peers;
    m_pEngine->GetTrackerPeers(peers);
    const PeerAddress own = m_pEngine->GetOwnAddress();
    for (PeerRecord& record : peers) {
        const PeerAddress address{record.fn_sAddress(), record.usPort};
        if (address == own || address.usPort == 0)
            continue;
        {
            // The check and the insert share one write lock, so two concurrent callers never both
            // dial the same address.
            CWriteGuard guard(m_lkTried);
            if (std::find(m_vTried.begin(), m_vTried.end(), address) != m_vTried.end())
                continue;
            m_vTried.push_back(address);
        }
        auto* client = static_cast<LiveDistributionClient*>(fn_pCreateConnection());
        // Set before SetPeerRecord, so the connection's copy of the record shows it was opened
        // here.
        record.bOpenedHere = 1;
        client->SetPeerRecord(record);
        if (!client->fn_bConnect(address.sAddress.c_str(), address.usPort)) {
            record.eStatus = PEER_CONNECTION_FAILED;
            // Never connected: its close changes nothing in the tables.
            client->fn_vDestroy();
            continue;
        }
        // Only a connection whose dial started joins the pool; a failed address still stays in the
        // tried list.
        fn_vAddConnection(client);
    }
}

// Builds a new peer map outside m_mxPeers and swaps it in, so Hello handling on the read thread
// never sees a half-built map. A connection appears only if it is handshaken, open and has sent a
// buffer map; of two connections to one address, the later one wins.
void LiveDistributionClientsMgr::fn_vRebuildPeerMap() {
    std::map<PeerAddress, KnownPeer> peers;
    fn_vForEachConnection([&](CConnection* connection) {
        auto* client = static_cast<LiveDistributionClient*>(connection);
        KnownPeer known;
        if (!client->IsHandshaken() || !client->fn_bIsOpen() || !client->GetBufferMap(known.cMap))
            return;
        known.cRecord = client->GetPeerRecord();
        peers[client->GetPeerAddress()] = known;
    });
    std::lock_guard<std::mutex> guard(m_mxPeers);
    m_mPeers.swap(peers);
}

// Tables are built into a local value and published by one move under the write lock, so readers
// see either the old or the new tables whole.
bool LiveDistributionClientsMgr::fn_bRefreshHolders(bool full) {
    RequestWindow& window = m_pEngine->GetRequestWindow();
    const uint32_t limit = window.GetRequestLimit();
    if (!full && window.CountFreeSlots() == 0)
        fn_vPrintDiag(DIAG_ENGINE, "MAX can request %d\n", 0);
    bool behind = false;
    HolderTables tables;
    {
        std::lock_guard<std::mutex> guard(m_mxPeers);
        for (const auto& [address, known] : m_mPeers) {
            const BufferMap& map = known.cMap;
            // A map whose first number is 0 holds nothing yet and is skipped.
            if (map.nFirst == 0)
                continue;
            if (!full) {
                // Overwritten for each peer, so the result reflects only the last map taken in
                // address order.
                behind = limit < map.nFirst;
                // Widened to 64 bits so nFirst + BITS cannot wrap; a peer whose whole map lies
                // below the limit adds nothing.
                if (uint64_t{limit} > uint64_t{map.nFirst} + BufferMap::BITS)
                    continue;
            }
            for (uint32_t k = 0; k < BufferMap::BLOCKS; ++k) {
                // Block k starts at nFirst + BLOCK * k; for example, nFirst 1000, BLOCK 64 and k 2
                // give 1128. Starts past the 32-bit range are left out whole. In a partial
                // refresh, so is any block starting below the limit, even if it reaches past the
                // limit.
                const uint64_t start = uint64_t{map.nFirst} + uint64_t{BLOCK} * k;
                if (start > UINT32_MAX || (!full && start < limit))
                    continue;
                const uint64_t bits = map.aBlocks[k];
                // All bits set means the peer holds the whole block, recorded once under its
                // start; otherwise each set bit j records packet start + j.
                if (bits == ~uint64_t{0}) {
                    tables.mBlockHolders[static_cast<uint32_t>(start)].insert(address);
                    continue;
                }
                for (uint32_t j = 0; j < BLOCK; ++j) {
                    if ((bits >> j) & 1u && start + j <= UINT32_MAX)
                        tables.mPacketHolders[static_cast<uint32_t>(start + j)].insert(address);
                }
            }
        }
    }
    CWriteGuard guard(m_lkHolders);
    m_cHolders = std::move(tables);
    return behind;
}

// Tells whether the next scheduling pass has something to fetch. Any whole block on offer
// suffices. Otherwise every packet of the block starting at the limit must be held by some peer;
// for example, limit 500 with BLOCK 64 needs 500 through 563 in the packet table.
bool LiveDistributionClientsMgr::fn_bNextStepPossible() {
    const uint32_t limit = m_pEngine->GetRequestWindow().GetRequestLimit();
    CReadGuard guard(m_lkHolders);
    if (!m_cHolders.mBlockHolders.empty())
        return true;
    // At or past LIMIT_END, nothing more is scheduled from single packets.
    if (limit >= RequestWindow::LIMIT_END)
        return false;
    for (uint32_t seq = limit; seq < limit + BLOCK; ++seq) {
        if (!m_cHolders.mPacketHolders.contains(seq))
            return false;
    }
    return true;
}

// When the limit is not itself the start of an offered whole block, jumps to the median block
// start on offer: with starts 100, 200, 300 and 400, size / 2 is 2 and 300 is chosen. Holdings
// below it are dropped from both tables, and the window moves there while the write lock is held.
void LiveDistributionClientsMgr::fn_vChooseStartingPoint() {
    RequestWindow& window = m_pEngine->GetRequestWindow();
    const uint32_t limit = window.GetRequestLimit();
    CWriteGuard guard(m_lkHolders);
    auto& blocks = m_cHolders.mBlockHolders;
    if (blocks.empty() || blocks.contains(limit))
        return;
    auto median = blocks.begin();
    std::advance(median, blocks.size() / 2);
    const uint32_t start = median->first;
    blocks.erase(blocks.begin(), median);
    auto& packets = m_cHolders.mPacketHolders;
    packets.erase(packets.begin(), packets.lower_bound(start));
    window.MoveTo(start);
}

// Each planned slot is marked before any send, including slots whose peer has no open handshaken
// connection and so gets no request.
void LiveDistributionClientsMgr::fn_vSendPlan(const RequestPlan& plan) {
    RequestWindow& window = m_pEngine->GetRequestWindow();
    for (const auto& [peer, seqs] : plan) {
        for (uint32_t seq : seqs)
            window.MarkRequested(seq, peer);
    }
    fn_vForEachConnection([&](CConnection* connection) {
        auto* client = static_cast<LiveDistributionClient*>(connection);
        if (!client->IsHandshaken() || !client->fn_bIsOpen())
            return;
        auto it = plan.find(client->GetPeerAddress());
        // A peer with an empty list is still sent an empty request unless it is choking this side.
        if (it == plan.end() || (it->second.empty() && client->IsChokedByPeer()))
            return;
        const std::vector<uint32_t>& seqs = it->second;
        if (!client->SendRequest(seqs))
            return;
        // Outstanding is set only when the send succeeded; OnPeerFailed treats a count of 0 as
        // idle.
        client->SetOutstanding(static_cast<uint32_t>(seqs.size()));
        if (seqs.empty())
            return;
        std::string localText;
        uint16_t localPort = 0;
        client->fn_vGetLocalAddress(localText, localPort);
        // A diff larger than size means the numbers have gaps; for example, 10 through 29 with 15
        // numbers gives diff 20.
        fn_vPrintDiag(DIAG_ENGINE,
                      "%s:%d->%s:%d"
                      "Request: %u - %u diff: %u size: %zu\n",
                      localText.c_str(), localPort, it->first.sAddress.c_str(), it->first.usPort,
                      seqs.front(), seqs.back(), seqs.back() - seqs.front() + 1, seqs.size());
    });
}

// Assigns free slots of the request window to holders under the holders' read lock, sends the
// plan, then raises the limit by whole blocks only.
void LiveDistributionClientsMgr::fn_vSchedulingPass() {
    RequestWindow& window = m_pEngine->GetRequestWindow();
    AssignmentInput input;
    input.nRequestLimit = window.GetRequestLimit();
    input.nFreeSlots = window.CountFreeSlots();
    // Captures the window by reference; it is used only during fn_cAssignRequests below.
    input.fnIsFree = [&window](uint32_t seq) { return window.IsFree(seq); };
    AssignmentResult result;
    {
        CReadGuard guard(m_lkHolders);
        result = fn_cAssignRequests(m_cHolders, input);
    }
    if (result.nSize == 0)
        return;
    fn_vSendPlan(result.mPlan);
    // Rounds down to whole blocks: with BLOCK 64, a size of 150 raises the limit by 128, and a
    // size under 64 leaves it where it is.
    const uint32_t grow = BLOCK * (result.nSize / BLOCK);
    window.RaiseRequestLimit(grow);
    fn_vPrintDiag(DIAG_ENGINE, "Request grow: %u\n", grow);
}

// Also true for an empty pending list, so a Stalled pass with nothing pending still takes the
// re-request path.
bool LiveDistributionClientsMgr::fn_bEveryPendingOffered() {
    const std::vector<uint32_t> pending = m_pEngine->GetRequestWindow().PendingNumbers();
    CReadGuard guard(m_lkHolders);
    return std::all_of(pending.begin(), pending.end(),
                       [&](uint32_t seq) { return m_cHolders.IsOffered(seq); });
}

// Each pending number is planned for every peer that offers it, as a whole block or a single
// packet, so one number may be asked of several peers.
void LiveDistributionClientsMgr::fn_vReRequestPass() {
    const std::vector<uint32_t> pending = m_pEngine->GetRequestWindow().PendingNumbers();
    RequestPlan plan;
    {
        CReadGuard guard(m_lkHolders);
        for (uint32_t seq : pending) {
            for (const PeerAddress& holder : m_cHolders.HoldersOf(seq))
                plan[holder].push_back(seq);
        }
    }
    fn_vSendPlan(plan);
}

namespace {
// Millisecond resolution scaled to the microsecond units the block wait uses.
int64_t fn_nNowMicros() {
    return fn_nNowMillis() * 1000;
}
} // namespace

// The outcomes are stored before the wait starts, and the wait counts completions from the
// window's current total.
void LiveDistributionClientsMgr::fn_vStartWait(std::vector<int64_t> stepMicros,
                                               const WaitOutcomes& outcomes) {
    m_cWaitOutcomes = outcomes;
    m_cWait.Start(std::move(stepMicros), m_pEngine->GetRequestWindow().GetCompletions(),
                  fn_nNowMicros());
}

// Idle means no wait is running. Completed and TimedOut apply their stored state and return false,
// so the same tick goes on to run that state's pass.
bool LiveDistributionClientsMgr::fn_bWaitStillRuns() {
    switch (m_cWait.Poll(m_pEngine->GetRequestWindow().GetCompletions(), fn_nNowMicros())) {
    case BlockWaitResult::Idle:
        return false;
    case BlockWaitResult::Waiting:
        return true;
    case BlockWaitResult::Completed:
        m_eState = m_cWaitOutcomes.eCompleted;
        return false;
    case BlockWaitResult::TimedOut:
        m_eState = m_cWaitOutcomes.eTimedOut;
        if (m_cWaitOutcomes.bConnectOnTimeout)
            fn_vConnectToMorePeers();
        return false;
    }
    return false;
}

// The connection shortfall is not used; each Seeking pass dials every untried tracker peer.
void LiveDistributionClientsMgr::fn_vRunSeeking(int connections) {
    (void)connections;
    fn_vConnectToMorePeers();
    (void)fn_bRefreshHolders(true);
    {
        // With nothing on offer there is nowhere to seek to: the windows keep what
        // they hold instead of being emptied on every pass.
        CReadGuard guard(m_lkHolders);
        if (m_cHolders.mBlockHolders.empty() && m_cHolders.mPacketHolders.empty())
            return;
    }
    // Both the request window and the engine's window are emptied before a start is chosen, so the
    // new start is not mixed with earlier holdings.
    m_pEngine->GetRequestWindow().Reset();
    m_pEngine->ResetWindow();
    fn_vChooseStartingPoint();
    if (!fn_bNextStepPossible())
        return;
    fn_vSchedulingPass();
    // A completed block leads to Streaming; a time-out leaves the state at Seeking for the next
    // tick.
    fn_vStartWait({DIVE_BLOCK_WAIT_MICROS}, {SchedulingState::Streaming, SchedulingState::Seeking});
}

// Refreshes only holdings from the request limit on. With nothing to fetch, the state stays
// Streaming unless the last peer's map starts past the limit, which moves it to Seeking. A
// time-out of the block wait moves it to Stalled and dials more peers.
void LiveDistributionClientsMgr::fn_vRunStreaming() {
    const bool behind = fn_bRefreshHolders(false);
    if (!fn_bNextStepPossible()) {
        if (behind)
            m_eState = SchedulingState::Seeking;
        return;
    }
    fn_vSchedulingPass();
    fn_vStartWait({DIVE_BLOCK_WAIT_MICROS},
                  {SchedulingState::Streaming, SchedulingState::Stalled, true});
}

// Re-requests only when every pending number is on offer somewhere, and schedules new requests
// when that is possible; with neither, it acts as Streaming does.
void LiveDistributionClientsMgr::fn_vRunStalled() {
    const bool behind = fn_bRefreshHolders(false);
    RequestWindow& window = m_pEngine->GetRequestWindow();
    const bool reRequest = fn_bEveryPendingOffered();
    if (reRequest)
        fn_vReRequestPass();
    const bool schedule = fn_bNextStepPossible();
    if (schedule)
        fn_vSchedulingPass();
    if (!reRequest && !schedule) {
        if (behind)
            m_eState = SchedulingState::Seeking;
        return;
    }
    // The re-requested block is waited for first, then one the new requests complete;
    // the last wait decides.
    std::vector<int64_t> steps;
    bool completed = false;
    if (reRequest) {
        int64_t micros = 0;
        // A block that is already whole is flushed now and needs no wait; otherwise micros becomes
        // the wait step for it.
        completed = window.FlushCurrentBlockIfWhole(micros);
        if (!completed)
            steps.push_back(micros);
    }
    if (schedule)
        steps.push_back(DIVE_BLOCK_WAIT_MICROS);
    // Reached only when the re-requested block was flushed whole and nothing new was scheduled, so
    // the state becomes Streaming at once.
    if (steps.empty()) {
        m_eState = completed ? SchedulingState::Streaming : SchedulingState::Seeking;
        return;
    }
    fn_vStartWait(std::move(steps), {SchedulingState::Streaming, SchedulingState::Seeking});
}

// Sends to every open connection; each client's result is ignored.
void LiveDistributionClientsMgr::fn_vAnnounceBufferMap() {
    fn_vForEachConnection([](CConnection* connection) {
        auto* client = static_cast<LiveDistributionClient*>(connection);
        if (client->fn_bIsOpen())
            (void)client->AnnounceBufferMap();
    });
}

bool LiveDistributionClientsMgr::fn_bOnTimer() {
    // Read before the map is rebuilt: a completion is counted once its packets are in
    // the packet window, so the map built next shows every block counted here.
    const uint64_t completions = m_pEngine->GetRequestWindow().GetCompletions();
    fn_vRebuildOwnBufferMap();
    // The base pool's tick runs on every call, also for a source or a stopping pool, and its
    // result is what this method returns.
    const bool ticked = CConnectionsPool::fn_bOnTimer();
    if (m_bStop.load() || m_pEngine->IsSource())
        return ticked;
    // A block completed since the last tick: the other viewers hear of it now, not at
    // the next period, so that they fetch it from here rather than from the source.
    if (completions != m_nAnnouncedCompletions) {
        m_nAnnouncedCompletions = completions;
        fn_vAnnounceBufferMap();
    }
    // Any refusal since the last tick triggers one more dial pass and resets the count.
    if (m_nRefusals.exchange(0) != 0)
        fn_vConnectToMorePeers();
    // Rebuilt on every tick before the state pass, so the holder tables built from it reflect this
    // tick's buffer maps.
    fn_vRebuildPeerMap();
    const int connections = fn_nGetConnectionCount();
    // With no connections left, the running wait is dropped and scheduling starts over from
    // Seeking.
    if (connections == 0) {
        m_cWait.Cancel();
        m_eState = SchedulingState::Seeking;
    }
    // A pass whose block wait still runs does nothing more; the timer thread goes on
    // to the other pools and looks again at the next tick.
    if (fn_bWaitStillRuns())
        return ticked;
    switch (m_eState.load()) {
    case SchedulingState::Seeking:
        // The shortfall below MIN_CONNECTIONS: 1 with one connection, 0 with two or more.
        fn_vRunSeeking(connections < MIN_CONNECTIONS ? MIN_CONNECTIONS - connections : 0);
        break;
    case SchedulingState::Streaming:
        fn_vRunStreaming();
        break;
    case SchedulingState::Stalled:
        fn_vRunStalled();
        break;
    }
    return ticked;
}
