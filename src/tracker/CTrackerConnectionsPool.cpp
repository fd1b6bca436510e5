/*
 * Keeps the table of announce targets, guarded by m_mxTasks, and drives announces from the timer.
 * fn_bOnTimer runs a round when a new target forces one or the period has passed, and fn_vRunRound
 * marks due targets in progress. Each due target goes through the resolver to fn_vConnectAnnounce
 * and a CTrackerConnection. Whatever ends the announce calls fn_vOnAnnounceDone, which frees the
 * target and merges the returned peers into its map of peer to last-listed time. Readers copy or
 * append peers under the same mutex.
 */
#include "CTrackerConnectionsPool.h"

#include "CTimeService.h"
#include "CTrackerConnection.h"
#include "CTrackerModuleVar.h"
#include "Diagnostics.h"

#include <algorithm>
#include <ctime>
#include <random>

namespace {
// Target ids are unique within the process.
std::atomic<int32_t> g_nNextTargetId{0};

// Refreshes the listed peers, drops the ones unlisted for too long, then takes new
// ones while there is room: known peers keep their places.
void mergePeers(std::map<PeerAddress, int64_t>& into, const std::vector<PeerAddress>& received,
                int64_t now, int64_t lifetime, size_t limit) {
    // Refreshing before the purge keeps a peer that is listed again. Example: lifetime 1800000, A
    // and B stamped 0, now 2000000, received B and C. B is refreshed, A is dropped, and C is added
    // if the map is below the limit.
    for (const PeerAddress& peer : received) {
        auto found = into.find(peer);
        if (found != into.end())
            found->second = now;
    }
    std::erase_if(into, [&](const auto& entry) { return now - entry.second > lifetime; });
    // Inserting after the purge lets stale peers free room first. Once the map is full, new peers
    // are skipped, and emplace leaves known ones unchanged.
    for (const PeerAddress& peer : received) {
        if (into.size() >= limit)
            break;
        into.emplace(peer, now);
    }
}
} // namespace

CTrackerConnectionsPool::CTrackerConnectionsPool(CNetEngine* engine,
                                                 CTrackerResolver::Lookup lookup)
    : CConnectionsPool(engine), m_cResolver(std::move(lookup)) {
    // These twenty bytes, from a Mersenne Twister seeded with the time in seconds, form the peer
    // id that every announce of this pool sends.
    std::mt19937 random(static_cast<uint32_t>(std::time(nullptr)));
    for (uint8_t& b : m_aPeerId)
        b = static_cast<uint8_t>(random() % 255);
}

CTrackerConnectionsPool::~CTrackerConnectionsPool() {
    fn_vLeaveEngine();
}

int32_t CTrackerConnectionsPool::fn_nAddTrackerTask(const PeerAddress& tracker,
                                                    const PeerAddress& local,
                                                    const InfoHash& infoHash) {
    CTrackerTask task;
    task.cTracker = tracker;
    task.cLocal = local;
    task.aInfoHash = infoHash;
    task.nIntervalMs = g_nDEF_TRACKER_REQUEST_PERIOD.load();
    int32_t id;
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        // The id comes from a process-wide counter and is taken under the lock together with the
        // insert.
        id = g_nNextTargetId++;
        task.nId = id;
        m_mTasks.emplace(id, std::move(task));
    }
    // Set after the insert, so the tick it triggers already sees the target.
    m_bForce = true;
    return id;
}

void CTrackerConnectionsPool::fn_vOnAnnounceDone(int32_t id, std::vector<PeerAddress> peers) {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    auto it = m_mTasks.find(id);
    // A target forgotten while its announce ran is gone, and its peers are dropped.
    if (it == m_mTasks.end())
        return;
    it->second.bInProgress = false;
    mergePeers(it->second.mPeers, peers, fn_nNowMillis(), PEER_LIFETIME_MS, MAX_PEERS_PER_TARGET);
}

void CTrackerConnectionsPool::fn_vForgetHash(const InfoHash& infoHash) {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    std::erase_if(m_mTasks, [&](const auto& entry) { return entry.second.aInfoHash == infoHash; });
}

bool CTrackerConnectionsPool::fn_bAppendPeers(const InfoHash& infoHash,
                                              std::vector<PeerAddress>& peers) {
    bool found = false;
    std::lock_guard<std::mutex> guard(m_mxTasks);
    for (const auto& [id, task] : m_mTasks) {
        if (task.aInfoHash != infoHash)
            continue;
        // True even when the matching targets hold no peers; duplicates across targets are left
        // in.
        found = true;
        for (const auto& entry : task.mPeers)
            peers.push_back(entry.first);
    }
    return found;
}

void CTrackerConnectionsPool::fn_vGetPeerSources(const InfoHash& infoHash,
                                                 std::map<PeerAddress, PeerAddress>& sources) {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    for (const auto& [id, task] : m_mTasks) {
        if (task.aInfoHash != infoHash)
            continue;
        // Targets are visited by ascending id, so a peer listed by several targets maps to the
        // tracker of the one with the highest id.
        for (const auto& entry : task.mPeers)
            sources[entry.first] = task.cTracker;
    }
}

std::vector<CTrackerTask> CTrackerConnectionsPool::fn_vGetTasks() {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    std::vector<CTrackerTask> tasks;
    for (const auto& entry : m_mTasks)
        tasks.push_back(entry.second);
    return tasks;
}

CConnection* CTrackerConnectionsPool::fn_pCreateConnection() {
    return new CTrackerConnection(this);
}

void CTrackerConnectionsPool::fn_vRunRound(int64_t now) {
    std::vector<CTrackerTask> picked;
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        for (auto& [id, task] : m_mTasks) {
            // A target is due when it is not in progress and nLastStartMs + nIntervalMs <= now.
            // Example: started at 5000 with interval 10000, it is due from 15000. Marking it in
            // progress under the lock keeps a later round from starting it twice.
            if (task.bInProgress || task.nLastStartMs + task.nIntervalMs > now)
                continue;
            task.nLastStartMs = now;
            task.bInProgress = true;
            picked.push_back(task);
        }
    }
    ++m_nRound;
    // Started outside the lock because ending an announce goes through fn_vOnAnnounceDone, which
    // takes the same mutex.
    for (const CTrackerTask& task : picked)
        fn_vStartAnnounce({task.nId, task.cTracker, task.cLocal, task.aInfoHash, 0});
}

void CTrackerConnectionsPool::fn_vStartAnnounce(const AnnounceStart& start) {
    // The callback may run later, so it holds its own copy of start.
    m_cResolver.fn_vResolve(
        start.cTracker.sAddress, m_nRound.load(),
        [this, start](const std::string* address) { fn_vConnectAnnounce(start, address); });
}

void CTrackerConnectionsPool::fn_vConnectAnnounce(const AnnounceStart& start,
                                                  const std::string* address) {
    if (!address)
        fn_vPrintDiag(DIAG_ENGINE, "tracker host not resolved: %s\n",
                      start.cTracker.sAddress.c_str());
    // Stopping: the target is not announced and stays free.
    if (!address || m_bStop) {
        fn_vOnAnnounceDone(start.nId, {});
        return;
    }
    auto* connection = static_cast<CTrackerConnection*>(fn_pCreateConnection());
    connection->fn_vSetTarget(start.nId, start.cTracker, start.cLocal, start.aInfoHash,
                              start.nRedirects);
    if (connection->fn_bStart(*address)) {
        fn_vAddConnection(connection);
    } else {
        connection->fn_vFinish({});
        connection->fn_vDestroy();
    }
}

bool CTrackerConnectionsPool::fn_bHasPeriodicWorkDue() {
    return m_bForce.load() || CConnectionsPool::fn_bHasPeriodicWorkDue();
}

bool CTrackerConnectionsPool::fn_bOnTimer() {
    int64_t now = fn_nNowMillis();
    bool force = m_bForce.exchange(false);
    // Example: period 10000, last round at 20000. A tick at 29000 runs a round only if forced, and
    // one at 30000 always runs it. The period is read on each tick, while a target's own interval
    // was fixed when it was added.
    if (force || now - m_nLastRound >= g_nDEF_TRACKER_REQUEST_PERIOD.load()) {
        m_nLastRound = now;
        fn_vRunRound(now);
    }
    return CConnectionsPool::fn_bOnTimer();
}
