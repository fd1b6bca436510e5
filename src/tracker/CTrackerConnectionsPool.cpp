#include "CTrackerConnectionsPool.h"

#include "CTimeService.h"
#include "CTrackerConnection.h"
#include "CTrackerModuleVar.h"

#include <algorithm>
#include <ctime>
#include <random>

namespace {
// Target ids are unique within the process.
std::atomic<int32_t> g_nNextTargetId{0};

void mergePeers(std::vector<PeerAddress>& into, std::vector<PeerAddress> received, size_t limit) {
    std::sort(received.begin(), received.end());
    std::vector<PeerAddress> merged;
    merged.reserve(into.size() + received.size());
    std::set_union(into.begin(), into.end(), received.begin(), received.end(),
                   std::back_inserter(merged));
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    if (merged.size() > limit) {
        // Known peers stay; new ones are taken only while there is room.
        std::vector<PeerAddress> kept = into;
        for (const PeerAddress& peer : merged) {
            if (kept.size() >= limit)
                break;
            if (!std::binary_search(into.begin(), into.end(), peer))
                kept.push_back(peer);
        }
        std::sort(kept.begin(), kept.end());
        merged.swap(kept);
    }
    into.swap(merged);
}
} // namespace

CTrackerConnectionsPool::CTrackerConnectionsPool(CNetEngine* engine) : CConnectionsPool(engine) {
    std::mt19937 random(static_cast<uint32_t>(std::time(nullptr)));
    for (uint8_t& b : m_aPeerId)
        b = static_cast<uint8_t>(random() % 255);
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
        id = g_nNextTargetId++;
        task.nId = id;
        m_mTasks.emplace(id, std::move(task));
    }
    m_bForce = true;
    return id;
}

void CTrackerConnectionsPool::fn_vOnAnnounceDone(int32_t id, std::vector<PeerAddress> peers) {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    auto it = m_mTasks.find(id);
    if (it == m_mTasks.end())
        return;
    it->second.bInProgress = false;
    mergePeers(it->second.vPeers, std::move(peers), MAX_PEERS_PER_TARGET);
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
        found = true;
        peers.insert(peers.end(), task.vPeers.begin(), task.vPeers.end());
    }
    return found;
}

void CTrackerConnectionsPool::fn_vGetPeerSources(const InfoHash& infoHash,
                                                 std::map<PeerAddress, PeerAddress>& sources) {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    for (const auto& [id, task] : m_mTasks) {
        if (task.aInfoHash != infoHash)
            continue;
        for (const PeerAddress& peer : task.vPeers)
            sources[peer] = task.cTracker;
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
            if (task.bInProgress || task.nLastStartMs + task.nIntervalMs > now)
                continue;
            task.nLastStartMs = now;
            task.bInProgress = true;
            picked.push_back(task);
        }
    }
    for (const CTrackerTask& task : picked) {
        if (m_bStop) {
            // Stopping: the target is not announced and stays free.
            fn_vOnAnnounceDone(task.nId, {});
            continue;
        }
        auto* connection = static_cast<CTrackerConnection*>(fn_pCreateConnection());
        connection->fn_vSetTarget(task.nId, task.cTracker, task.cLocal, task.aInfoHash, 0);
        if (connection->fn_bStart()) {
            fn_vAddConnection(connection);
        } else {
            connection->fn_vFinish({});
            connection->fn_vDestroy();
        }
    }
}

bool CTrackerConnectionsPool::fn_bOnTimer() {
    int64_t now = fn_nNowMillis();
    bool force = m_bForce.exchange(false);
    if (force || now - m_nLastRound >= g_nDEF_TRACKER_REQUEST_PERIOD.load()) {
        m_nLastRound = now;
        fn_vRunRound(now);
    }
    return CConnectionsPool::fn_bOnTimer();
}
