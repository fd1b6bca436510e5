/*
 * Runs on a task group. Each step first hands queued scheduler commands to the pool, then dials
 * peers for tasks short of neighbours, then refreshes the neighbour snapshots. The task table,
 * holding each task's wanted count and last snapshot, is shared with other threads under one
 * mutex. Pool calls are made outside that mutex. Each refresh raises the generation readers
 * compare.
 */
#include "CNeighbourTask.h"

#include "CBTVODConnectionsPool.h"
#include "CBTVODModuleVar.h"
#include "CTimeService.h"

#include <algorithm>

void CNeighbourTask::fn_vAddTask(const BTVODTaskInfo& info, int32_t wantedNeighbours) {
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        // operator[] adds the task or updates an existing one in place, keeping its snapshot.
        NeighbourTask& task = m_mTasks[info.nTaskKey];
        task.cInfo = info;
        task.nWanted = wantedNeighbours;
    }
    // Wakes a group that may be waiting because all its tasks were idle.
    fn_vWakeGroup();
}

void CNeighbourTask::fn_vRemoveTask(const BTVODTaskInfo& info) {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    m_mTasks.erase(info.nTaskKey);
}

void CNeighbourTask::fn_vCopySnapshot(int32_t taskKey, BTVODNeighbourSnapshot& out) {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    auto at = m_mTasks.find(taskKey);
    if (at != m_mTasks.end())
        out = at->second.mSnapshot;
    else
        out.clear();
}

bool CNeighbourTask::fn_bIsIdle() {
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        // Any registered task keeps the group polling, since dials and snapshots are driven by
        // time.
        if (!m_mTasks.empty())
            return false;
    }
    return CEngineTask::fn_bIsIdle();
}

void CNeighbourTask::fn_vHandle(const BTVODMessage& message) {
    switch (message.fn_eType()) {
    case BTVOD_CMD_REQUEST_PIECE: {
        // The request goes to the pool's deferred queue rather than being sent here.
        BTVODDeferredRequest request;
        request.nTaskKey = message.nTaskKey;
        request.cPeer = message.cPeer;
        request.bLan = message.bLanPeer;
        request.nOffset = message.cRange.nOffset;
        request.nLength = message.cRange.nLength;
        m_pPool->fn_vQueueDeferredRequest(request);
        break;
    }
    case BTVOD_CMD_CANCEL_PIECE:
        m_pPool->fn_vSendCancels(message.nTaskKey, message.cPeer, message.vRanges);
        break;
    case BTVOD_CMD_SEND_HAVE:
        m_pPool->fn_vSendHaves(message.nTaskKey, message.vPieces);
        break;
    case BTVOD_CMD_DROP_REQUESTS:
        m_pPool->fn_vDropRequests(message.nTaskKey);
        break;
    default:
        break;
    }
}

void CNeighbourTask::fn_vConnectMissing(bool scanDue) {
    std::vector<std::pair<int32_t, size_t>> wanting;
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        for (const auto& [key, task] : m_mTasks) {
            // Computed signed, so more neighbours than wanted gives a negative count, not a huge
            // size. Example: wanted 80, snapshot 0 gives 80 missing, capped at 50 dials.
            const int64_t missing = int64_t{task.nWanted} - int64_t(task.mSnapshot.size());
            if (missing > 0)
                wanting.emplace_back(key, std::min<size_t>(size_t(missing), MAX_DIALS_PER_SCAN));
        }
    }
    // Dialing happens after the lock is released, based on the last snapshot's counts.
    for (const auto& [key, n] : wanting) {
        // Between scans only tasks with no live connection in the pool dial.
        if (!scanDue && m_pPool->fn_nNeighbourCount(key) > 0)
            continue;
        // A finished task dials no one.
        if (m_fnProgress(key) >= 100.0f)
            continue;
        std::vector<PeerAddress> candidates;
        // Outside a scan only never-tried peers are asked for.
        m_fnCandidates(key, n, !scanDue, candidates);
        for (const PeerAddress& peer : candidates)
            m_pPool->fn_bConnectPeer(key, peer);
    }
}

void CNeighbourTask::fn_vRefreshSnapshots() {
    std::map<int32_t, CBTVODConnectionsPool::TaskSnapshot> fresh;
    // The pool is read before the table lock is taken, so that lock is never held across the pool
    // call.
    m_pPool->fn_vSnapshot(fresh);
    std::lock_guard<std::mutex> guard(m_mxTasks);
    for (auto& [key, task] : m_mTasks) {
        auto at = fresh.find(key);
        if (at != fresh.end())
            task.mSnapshot.swap(at->second.mNeighbours);
        else
            task.mSnapshot.clear();
    }
    // Increments even when nothing changed, so readers see every refresh.
    ++m_nGeneration;
}

bool CNeighbourTask::fn_bRun() {
    for (const BTVODMessagePtr& message : fn_dqTakeMessages())
        fn_vHandle(*message);
    const int64_t now = fn_nNowMillis();
    // A scan and an early dial never happen in the same run; early dials come at most every 100
    // ms.
    if (now - m_nLastScan >= g_nBTVOD_DEF_NBCOUNTSCAN_PERIOD.load()) {
        m_nLastScan = now;
        fn_vConnectMissing(true);
    } else if (now - m_nLastEarlyDial >= EARLY_SNAPSHOT_SPACING_MS) {
        m_nLastEarlyDial = now;
        fn_vConnectMissing(false);
    }
    // Snapshots are taken on the period, and early when a neighbour joined, left,
    // or was choked, unchoked or told its pieces, so that the scheduler uses it at once.
    const uint64_t changes = m_pPool->fn_nNeighbourChanges();
    const int64_t since = now - m_nLastSnapshot;
    // Example: a change seen 40 ms after the last snapshot waits until 100 ms have passed.
    if (since >= g_nBTVOD_DEF_NBSTATEUPDATE_PERIOD.load() ||
        (changes != m_nSeenChanges && since >= EARLY_SNAPSHOT_SPACING_MS)) {
        m_nLastSnapshot = now;
        m_nSeenChanges = changes;
        fn_vRefreshSnapshots();
    }
    return true;
}
