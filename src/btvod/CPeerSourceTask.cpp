/*
 * Keeps, under one mutex, a record per task key holding the task info, the task's own service
 * address and a map from peer to state. fn_bRun asks the tracker booster for peers of each due
 * task and adds the unseen ones as new. It then applies the queued pool messages, which mark known
 * peers connected or gone. fn_vGetCandidatePeers reads the same map, and adding a task wakes the
 * group so the new task's first scan need not wait.
 */
#include "CPeerSourceTask.h"

#include "CBTVODModuleVar.h"
#include "CIntfTrackerBooster.h"
#include "CTimeService.h"

#include <array>

void CPeerSourceTask::fn_vAddTask(const BTVODTaskInfo& info, const PeerAddress& service) {
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        // operator[] creates the record or reuses the one under the same key, so adding a task
        // again replaces its info and service address but keeps the peers already learnt.
        SourceTask& task = m_mTasks[info.nTaskKey];
        task.cInfo = info;
        task.cService = service;
    }
    // The group is woken only after the lock is released.
    fn_vWakeGroup();
}

void CPeerSourceTask::fn_vRemoveTask(const BTVODTaskInfo& info) {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    m_mTasks.erase(info.nTaskKey);
}

void CPeerSourceTask::fn_vGetCandidatePeers(int32_t taskKey, size_t n, bool newOnly,
                                            std::vector<PeerAddress>& out) {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    auto at = m_mTasks.find(taskKey);
    if (at == m_mTasks.end())
        return;
    size_t taken = 0;
    // Two passes over the address-ordered map: with n = 3, new peers A and B and gone peers C and
    // D, the output gets A, B, C. Connected peers are never offered.
    for (PeerState wanted : {PEER_NEW, PEER_GONE}) {
        if (wanted == PEER_GONE && newOnly)
            break;
        for (const auto& [peer, state] : at->second.mPeers)
            if (state == wanted && taken < n) {
                out.push_back(peer);
                ++taken;
            }
    }
}

bool CPeerSourceTask::fn_bIsIdle() {
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        // While any task is registered, the group counts this task as busy and keeps running it.
        if (!m_mTasks.empty())
            return false;
    }
    return CEngineTask::fn_bIsIdle();
}

bool CPeerSourceTask::fn_bRun() {
    const int64_t now = fn_nNowMillis();
    // m_nLastScan starts at 0, so the first run is due once the clock passes one period; the
    // period is reread on every run.
    const bool due = now - m_nLastScan >= g_nBTVOD_DEF_NBCOUNTSCAN_PERIOD.load();
    if (due)
        m_nLastScan = now;
    // Every task on the period; a task that knows no peer yet on every run, so that
    // the tracker's first answer is used at once.
    std::map<int32_t, std::array<uint8_t, 20>> hashes;
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        for (const auto& [key, task] : m_mTasks)
            if (due || task.mPeers.empty())
                std::copy(std::begin(task.cInfo.aInfoHash), std::end(task.cInfo.aInfoHash),
                          hashes[key].begin());
    }
    {
        // The booster is asked without holding the map's mutex.
        for (const auto& [key, hash] : hashes) {
            std::vector<PeerAddress> peers;
            if (m_pBooster)
                m_pBooster->fn_bGetPeers(hash.data(), peers);
            std::lock_guard<std::mutex> guard(m_mxTasks);
            auto at = m_mTasks.find(key);
            if (at == m_mTasks.end())
                continue;
            // try_emplace leaves known peers in their state, so a connected or gone peer is never
            // made new again, and the task's own service address is never added.
            for (const PeerAddress& peer : peers)
                if (peer != at->second.cService)
                    at->second.mPeers.try_emplace(peer, PEER_NEW);
        }
    }
    for (const BTVODMessagePtr& message : fn_dqTakeMessages()) {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        auto at = m_mTasks.find(message->nTaskKey);
        if (at == m_mTasks.end())
            continue;
        // Events for tasks removed meanwhile, for peers the booster never returned, and of other
        // types change nothing.
        auto peer = at->second.mPeers.find(message->cPeer);
        if (peer == at->second.mPeers.end())
            continue;
        if (message->fn_eType() == BTVOD_EVENT_PEER_GONE)
            peer->second = PEER_GONE;
        else if (message->fn_eType() == BTVOD_EVENT_PEER_CONNECTED)
            peer->second = PEER_CONNECTED;
    }
    return true;
}
