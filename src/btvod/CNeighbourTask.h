// The neighbours of every task: hands the scheduler's commands to the pool (requests
// to the deferred queues, cancels, HAVEs, dropped requests), connects tasks that
// lack neighbours to candidate peers, and keeps a snapshot of each task's neighbour
// connections for the scheduler and the statistics.
#pragma once

#include "BTVODNeighbourState.h"
#include "BTVODTaskInfo.h"
#include "CEngineTask.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

class CBTVODConnectionsPool;

class CNeighbourTask : public CEngineTask {
public:
    // Snapshots taken early for a change among the neighbours, and early dials of a
    // task without neighbours, are this far apart.
    static constexpr int64_t EARLY_SNAPSHOT_SPACING_MS = 100;
    // Most connections started for one task in one scan.
    static constexpr size_t MAX_DIALS_PER_SCAN = 50;

    // Candidate peers of a task (at most n; only never-tried ones when `newOnly`) and
    // a task's store progress.
    using Candidates =
        std::function<void(int32_t taskKey, size_t n, bool newOnly, std::vector<PeerAddress>&)>;
    using Progress = std::function<float(int32_t taskKey)>;

    CNeighbourTask(CBTVODConnectionsPool* pool, Candidates candidates, Progress progress)
        : m_pPool(pool), m_fnCandidates(std::move(candidates)), m_fnProgress(std::move(progress)) {}

    void fn_vAddTask(const BTVODTaskInfo& info, int32_t wantedNeighbours);
    void fn_vRemoveTask(const BTVODTaskInfo& info);
    // The task's last snapshot (empty for an unknown task).
    void fn_vCopySnapshot(int32_t taskKey, BTVODNeighbourSnapshot& out);
    // Takes a fresh snapshot of every task from the pool now.
    void fn_vRefreshSnapshots();
    // How many times the snapshots were taken.
    [[nodiscard]] uint64_t fn_nGeneration() const { return m_nGeneration.load(); }
    bool fn_bRun() override;
    bool fn_bIsIdle() override;

private:
    struct NeighbourTask {
        BTVODTaskInfo cInfo;
        int32_t nWanted = 0;
        BTVODNeighbourSnapshot mSnapshot;
    };

    void fn_vHandle(const BTVODMessage& message);
    // Dials candidates for tasks short of neighbours: every task on the scan period;
    // between scans, a task without any neighbour dials the peers never tried yet.
    void fn_vConnectMissing(bool scanDue);

    CBTVODConnectionsPool* m_pPool;
    Candidates m_fnCandidates;
    Progress m_fnProgress;
    std::mutex m_mxTasks;
    std::map<int32_t, NeighbourTask> m_mTasks;
    int64_t m_nLastScan = 0;
    int64_t m_nLastEarlyDial = 0;
    int64_t m_nLastSnapshot = 0;
    std::atomic<uint64_t> m_nGeneration{0};
    uint64_t m_nSeenChanges = 0;
};
