// The download scheduler: the engine task (alone in task group 2) that decides for
// every downloading task which VOD pieces to ask for and from which neighbours,
// nearest to the play position first. Its decisions per task are TaskSchedule's;
// this class keeps the tasks, drains the engine's events and times the periodic
// jobs: neighbour refresh, rescheduling, limit adaptation and purging.
#pragma once

#include "BTVODTaskInfo.h"
#include "CEngineTask.h"
#include "CIntfSchedulerHost.h"
#include "TaskSchedule.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class CBTDownloadTaskScheduler : public CEngineTask {
public:
    static constexpr int64_t LIMIT_ADAPTATION_PERIOD_MS = 15000;
    static constexpr int64_t PURGE_PERIOD_MS = 20000;

    explicit CBTDownloadTaskScheduler(CIntfSchedulerHost* host) : m_pHost(host) {}

    // Adds a task with the store's VOD-piece bits; always true.
    bool fn_bStartDownload(const BTVODTaskInfo& info);
    // Forgets the task (no cancels are sent).
    void fn_vStopDownload(const BTVODTaskInfo& info);
    // Sleeps 5 ms, then one run over every task.
    bool fn_bRun() override;
    bool fn_bIsIdle() override;

    // One run at the given time without the pause (the run step of fn_bRun).
    void fn_vRunOnce(int64_t now);
    // Runs f(schedule) under the scheduler's mutex; false when the task is unknown.
    template <class F> bool fn_bWithTask(int32_t taskKey, F f) {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        auto at = m_mTasks.find(taskKey);
        if (at == m_mTasks.end())
            return false;
        f(*at->second);
        return true;
    }

private:
    void fn_vHandle(const BTVODMessage& message, int64_t now);
    static ScheduleSettings fn_cSettings();

    CIntfSchedulerHost* m_pHost;
    std::mutex m_mxTasks;
    std::map<int32_t, std::unique_ptr<TaskSchedule>> m_mTasks;
    // The play piece of every task key at its last run, for seek detection.
    std::map<int32_t, int32_t> m_mLastPlayPiece;
    int64_t m_nLastRefresh = 0;
    uint64_t m_nSnapshotGeneration = 0;
    int64_t m_nLastReschedule = 0;
    int64_t m_nLastAdaptation = 0;
    int64_t m_nLastPurge = 0;
};
