/*
 * Keeps the connections of each task in one map under a reader-writer lock: neighbours indexed by
 * address and by peer id, addresses being dialled, and refused addresses and ids. A dial goes
 * through fn_bConnectPeer, which marks the address as dialling. Once the peer's id is known, the
 * connection asks fn_eAdmit to become a neighbour, and on close it calls fn_vUnregister. Requests,
 * cancels and HAVEs from the task side reach a neighbour looked up under the read lock. The timer
 * releases deferred requests and, once per speed period, passes the summed LAN and wide-area
 * download rates to the deferred queue.
 */
#include "CBTVODConnectionsPool.h"

#include "CBTVODModuleVar.h"
#include "CBTVODUploadBudget.h"
#include "CIntfVODPoolHost.h"
#include "CTimeService.h"

#include <cstring>
#include <random>

// The first 8 bytes are the fixed prefix. Each later byte is (listenPort + a draw in 0..32767) %
// 255, so it lies in 0..254; for example, port 6881 and a draw of 100 give 6981 % 255 = 96.
// fn_eAdmit compares this id with the peer's to spot a connection to ourselves.
BTVODPeerId CBTVODConnectionsPool::fn_aMakePeerId(uint16_t listenPort) {
    BTVODPeerId id{};
    std::memcpy(id.data(), BTVOD_PEER_ID_PREFIX, 8);
    std::random_device seed;
    std::minstd_rand random(seed());
    std::uniform_int_distribution<int> r(0, 32767);
    for (size_t i = 8; i < id.size(); ++i)
        id[i] = static_cast<uint8_t>((listenPort + r(random)) % 255);
    return id;
}

CBTVODConnectionsPool::CBTVODConnectionsPool(CNetEngine* engine, CIntfVODPoolHost* host,
                                             uint16_t listenPort, const std::string& reportBaseUrl)
    : CConnectionsPool(engine), m_pHost(host), m_aPeerId(fn_aMakePeerId(listenPort)),
      m_cDeferred([this](const BTVODDeferredRequest& r) { fn_vSendDeferredRequest(r); }),
      m_cReporter(
          reportBaseUrl,
          [host](const std::string& id, const std::string& url) { host->fn_vSendReport(id, url); },
          [host](int32_t key) { return host->fn_fProgress(key); }, fn_nNowMillis()) {
    // Uploads, deferred requests and speed periods are paced by the tick.
    fn_vSetTickRate(TickRate::WhileConnected);
}

CBTVODConnectionsPool::~CBTVODConnectionsPool() {
    // The connections unregister from the task map on close: destroy them while it exists.
    fn_vDestroyConnections();
}

CConnection* CBTVODConnectionsPool::fn_pCreateConnection() {
    return new CBTVODConnection(this);
}

bool CBTVODConnectionsPool::fn_bAddTask(const BTVODTaskInfo& info) {
    CWriteGuard guard(m_lkTasks);
    // try_emplace leaves an existing task untouched, so adding the same key twice keeps its first
    // info, limit and budget, and still returns true.
    auto [at, added] = m_mTasks.try_emplace(info.nTaskKey);
    if (added) {
        at->second.cInfo = info;
        at->second.nLimit = g_nBTVOD_DEF_MAX_NEIGHBORS.load();
        at->second.pBudget = std::make_shared<CBTVODUploadBudget>();
    }
    return true;
}

void CBTVODConnectionsPool::fn_vRemoveTask(const BTVODTaskInfo& info) {
    {
        CWriteGuard guard(m_lkTasks);
        auto at = m_mTasks.find(info.nTaskKey);
        if (at == m_mTasks.end())
            return;
        // Refused under the write lock; when these connections later unregister they find no task,
        // so only the host's peer-gone event is sent for them.
        for (auto& [peer, connection] : at->second.mByAddress)
            connection->fn_vRefuse();
        m_mTasks.erase(at);
    }
    m_cDeferred.fn_vDropTask(info.nTaskKey);
}

bool CBTVODConnectionsPool::fn_bConnectPeer(int32_t taskKey, const PeerAddress& peer) {
    BTVODTaskInfo info;
    std::shared_ptr<CBTVODUploadBudget> budget;
    {
        CWriteGuard guard(m_lkTasks);
        auto at = m_mTasks.find(taskKey);
        if (at == m_mTasks.end())
            return false;
        PoolTask& task = at->second;
        // An address that is already a neighbour, being dialled or refused is not dialled again.
        if (task.mByAddress.count(peer) || task.sDialling.count(peer) ||
            task.sRefusedAddresses.count(peer))
            return false;
        // Marking the address before the lock is released stops two concurrent calls from dialling
        // the same peer.
        task.sDialling.insert(peer);
        info = task.cInfo;
        budget = task.pBudget;
    }
    auto* connection = new CBTVODConnection(this);
    connection->fn_vBind(info, peer, budget);
    if (!connection->fn_bConnect(peer.sAddress.c_str(), peer.usPort)) {
        // Its close handling takes it off the dialling list again.
        connection->fn_vDestroy();
        return false;
    }
    fn_vAddConnection(connection);
    return true;
}

bool CBTVODConnectionsPool::fn_bPlaceIncoming(const uint8_t infoHash[20], const PeerAddress& peer) {
    CReadGuard guard(m_lkTasks);
    // The first task with a matching 20-byte info hash decides; the result is false when no task
    // has that hash or the address is already one of its neighbours.
    for (const auto& [key, task] : m_mTasks)
        if (std::memcmp(task.cInfo.aInfoHash, infoHash, 20) == 0)
            return !task.mByAddress.count(peer);
    return false;
}

bool CBTVODConnectionsPool::fn_bFindTask(const uint8_t infoHash[20], BTVODTaskInfo& info) {
    CReadGuard guard(m_lkTasks);
    for (const auto& [key, task] : m_mTasks) {
        if (std::memcmp(task.cInfo.aInfoHash, infoHash, 20) == 0) {
            info = task.cInfo;
            return true;
        }
    }
    return false;
}

std::shared_ptr<CBTVODUploadBudget> CBTVODConnectionsPool::fn_pBudgetOf(int32_t taskKey) {
    CReadGuard guard(m_lkTasks);
    auto at = m_mTasks.find(taskKey);
    return at == m_mTasks.end() ? nullptr : at->second.pBudget;
}

BTVODAdmission CBTVODConnectionsPool::fn_eAdmit(CBTVODConnection* connection) {
    CWriteGuard guard(m_lkTasks);
    auto at = m_mTasks.find(connection->fn_nTaskKey());
    if (at == m_mTasks.end())
        return BTVODAdmission::NO_TASK;
    PoolTask& task = at->second;
    const PeerAddress& peer = connection->fn_rPeer();
    const BTVODPeerId& id = connection->fn_rPeerId();
    // The checks run in order: ourselves, refused id or address, duplicate id or address, then the
    // limit; only the first records anything.
    if (id == m_aPeerId) {
        // Trackers list us among the peers: never dial that address again.
        task.sRefusedAddresses.insert(peer);
        return BTVODAdmission::OURSELVES;
    }
    if (task.sRefusedIds.count(id) || task.sRefusedAddresses.count(peer))
        return BTVODAdmission::REFUSED;
    if (task.mByPeerId.count(id) || task.mByAddress.count(peer))
        return BTVODAdmission::DUPLICATE;
    // The limit is checked only for incoming connections; with a limit of 50 and 50 neighbours an
    // incoming peer gets FULL, while one of our own dials is admitted as the 51st.
    if (!connection->fn_bIsOutgoing() &&
        static_cast<int64_t>(task.mByAddress.size()) >= task.nLimit)
        return BTVODAdmission::FULL;
    task.sDialling.erase(peer);
    task.mByAddress[peer] = connection;
    task.mByPeerId[id] = connection;
    fn_vNoteNeighbourChange();
    return BTVODAdmission::ADMITTED;
}

void CBTVODConnectionsPool::fn_vUnregister(CBTVODConnection* connection) {
    const int32_t taskKey = connection->fn_nTaskKey();
    const PeerAddress& peer = connection->fn_rPeer();
    {
        CWriteGuard guard(m_lkTasks);
        auto at = m_mTasks.find(taskKey);
        if (at != m_mTasks.end()) {
            PoolTask& task = at->second;
            auto byAddress = task.mByAddress.find(peer);
            // The entry is removed only if it is this very connection: a connection turned away as
            // DUPLICATE shares the address key, and without this check its close would remove the
            // admitted neighbour.
            if (byAddress != task.mByAddress.end() && byAddress->second == connection) {
                task.mByAddress.erase(byAddress);
                task.mByPeerId.erase(connection->fn_rPeerId());
                fn_vNoteNeighbourChange();
            } else {
                // This is also the path that takes a failed dial off the dialling set.
                task.sDialling.erase(peer); // a dial that never became a neighbour
            }
        }
    }
    // Sent after the lock is released, for every connection that unregisters, whether or not it
    // was ever a neighbour.
    m_pHost->fn_vOnPeerEvent(BTVOD_EVENT_PEER_GONE, taskKey, peer);
}

int32_t CBTVODConnectionsPool::fn_nNeighbourCount(int32_t taskKey) {
    CReadGuard guard(m_lkTasks);
    auto at = m_mTasks.find(taskKey);
    return at == m_mTasks.end() ? 0 : static_cast<int32_t>(at->second.mByAddress.size());
}

void CBTVODConnectionsPool::fn_vSnapshot(std::map<int32_t, TaskSnapshot>& out) {
    out.clear();
    // The task lock stays held while each connection copies its state under its own bitmap lock.
    CReadGuard guard(m_lkTasks);
    for (const auto& [key, task] : m_mTasks) {
        TaskSnapshot& snapshot = out[key];
        snapshot.nLimit = task.nLimit;
        for (const auto& [peer, connection] : task.mByAddress)
            connection->fn_vCopyState(snapshot.mNeighbours[peer]);
    }
}

void CBTVODConnectionsPool::fn_vQueueDeferredRequest(const BTVODDeferredRequest& request) {
    m_cDeferred.fn_vQueue(request, BTVODSpeedSettings::fn_cCurrent());
}

void CBTVODConnectionsPool::fn_vSendDeferredRequest(const BTVODDeferredRequest& request) {
    CReadGuard guard(m_lkTasks);
    // The request is silently dropped if the task was removed or the peer is no longer a neighbour
    // when the queue releases it.
    auto at = m_mTasks.find(request.nTaskKey);
    if (at == m_mTasks.end())
        return;
    auto neighbour = at->second.mByAddress.find(request.cPeer);
    if (neighbour != at->second.mByAddress.end())
        neighbour->second->fn_bSendRequest(request.nOffset, request.nLength);
}

void CBTVODConnectionsPool::fn_vSendCancels(int32_t taskKey, const PeerAddress& peer,
                                            const std::vector<BTVODByteRange>& ranges) {
    CReadGuard guard(m_lkTasks);
    auto at = m_mTasks.find(taskKey);
    if (at == m_mTasks.end())
        return;
    auto neighbour = at->second.mByAddress.find(peer);
    if (neighbour == at->second.mByAddress.end())
        return;
    // Each range is sent as its own CANCEL; send failures are ignored.
    for (const BTVODByteRange& range : ranges)
        neighbour->second->fn_bSendCancel(range.nOffset, range.nLength);
}

void CBTVODConnectionsPool::fn_vSendHaves(int32_t taskKey, const std::vector<uint32_t>& pieces) {
    CReadGuard guard(m_lkTasks);
    auto at = m_mTasks.find(taskKey);
    if (at == m_mTasks.end())
        return;
    // Every neighbour gets one HAVE per piece, all under the read lock.
    for (const auto& [peer, connection] : at->second.mByAddress)
        for (uint32_t piece : pieces)
            connection->fn_bSendHave(piece);
}

void CBTVODConnectionsPool::fn_vDropRequests(int32_t taskKey) {
    m_cDeferred.fn_vDropTask(taskKey);
}

void CBTVODConnectionsPool::fn_vRejectPeer(int32_t taskKey, const PeerAddress& peer) {
    CWriteGuard guard(m_lkTasks);
    auto at = m_mTasks.find(taskKey);
    if (at == m_mTasks.end())
        return;
    PoolTask& task = at->second;
    // The address is refused even when the peer is not a neighbour now; its id is refused only if
    // it is, since only a neighbour's id is known here.
    task.sRefusedAddresses.insert(peer);
    auto neighbour = task.mByAddress.find(peer);
    if (neighbour != task.mByAddress.end()) {
        task.sRefusedIds.insert(neighbour->second->fn_rPeerId());
        neighbour->second->fn_vRefuse();
    }
}

void CBTVODConnectionsPool::fn_vNoteSelfConnection(uint16_t dialPort) {
    std::lock_guard<std::mutex> guard(m_mxSelf);
    // Bounded: ports are only ever noted for our own dials.
    if (m_sSelfPorts.size() < 1024)
        m_sSelfPorts.insert(dialPort);
}

// A noted port matches only once, because it is erased when taken.
bool CBTVODConnectionsPool::fn_bTakeSelfConnection(uint16_t dialPort) {
    std::lock_guard<std::mutex> guard(m_mxSelf);
    return m_sSelfPorts.erase(dialPort) > 0;
}

void CBTVODConnectionsPool::fn_vRecordDownload(const std::string& name, uint64_t bytes) {
    m_cReporter.fn_vRecordDownload(name, bytes, fn_nNowMillis());
}

void CBTVODConnectionsPool::fn_vRecordUpload(int32_t taskKey, const std::string& name,
                                             uint64_t bytes) {
    m_cReporter.fn_vRecordUpload(taskKey, name, bytes, fn_nNowMillis());
}

void CBTVODConnectionsPool::fn_vEndSpeedPeriod(const BTVODSpeedSettings& settings) {
    double lan = 0, wide = 0;
    // This covers every connection of the pool, including ones still handshaking, not only
    // neighbours.
    fn_vForEachConnection([&](CConnection* c) {
        auto* connection = static_cast<CBTVODConnection*>(c);
        (connection->fn_bLanPeer() ? lan : wide) += connection->fn_fDownRate();
    });
    m_cDeferred.fn_vEndPeriod(settings, static_cast<float>(lan), static_cast<float>(wide));
}

bool CBTVODConnectionsPool::fn_bOnTimer() {
    const BTVODSpeedSettings settings = BTVODSpeedSettings::fn_cCurrent();
    const int64_t now = fn_nNowMillis();
    // With m_nLastPeriodEnd at 1000 and a 500 ms period, a tick at 1500 ends the period and moves
    // the mark to 1500. The second test stops a zero or negative period from ending twice in the
    // same millisecond.
    const bool periodEnded = now >= m_nLastPeriodEnd + settings.nPeriodMs && now > m_nLastPeriodEnd;
    // Releasing runs on every tick, before any period ends, so the release uses the previous
    // period's outcome.
    m_cDeferred.fn_vRelease(settings);
    if (periodEnded) {
        fn_vEndSpeedPeriod(settings);
        m_nLastPeriodEnd = now;
    }
    return CConnectionsPool::fn_bOnTimer();
}
