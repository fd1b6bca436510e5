// Base of the engine's periodic tasks: a queue of messages posted by other threads
// and one run step that a task group calls about every 5 ms.
#pragma once

#include "BTVODMessage.h"

#include <deque>
#include <mutex>

class CTaskGroup;

class CEngineTask {
public:
    CEngineTask() = default;
    virtual ~CEngineTask() = default;
    CEngineTask(const CEngineTask&) = delete;
    CEngineTask& operator=(const CEngineTask&) = delete;

    // One step of the task; false is not used by the groups.
    virtual bool fn_bRun() = 0;
    // Whether the task has nothing to do: no work of its own and nothing queued. A
    // group whose tasks are all idle waits for a post instead of polling.
    [[nodiscard]] virtual bool fn_bIsIdle();

    void fn_vPost(BTVODMessagePtr message);
    void fn_vSetGroup(CTaskGroup* group) { m_pGroup = group; }

protected:
    // Takes every queued message, oldest first.
    [[nodiscard]] std::deque<BTVODMessagePtr> fn_dqTakeMessages();
    // Wakes the group (work of the task's own arrived).
    void fn_vWakeGroup();

private:
    CTaskGroup* m_pGroup = nullptr;
    std::mutex m_mxQueue;
    std::deque<BTVODMessagePtr> m_dqQueue;
};
