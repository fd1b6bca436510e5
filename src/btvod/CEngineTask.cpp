/*
 * Guards a task's message queue with one mutex and wakes the owning group after each post.
 */
#include "CEngineTask.h"

#include "CTaskGroup.h"

bool CEngineTask::fn_bIsIdle() {
    std::lock_guard<std::mutex> guard(m_mxQueue);
    return m_dqQueue.empty();
}

void CEngineTask::fn_vPost(BTVODMessagePtr message) {
    if (!message)
        return;
    {
        std::lock_guard<std::mutex> guard(m_mxQueue);
        m_dqQueue.push_back(std::move(message));
    }
    // Waking after the lock is released lets the group take the queue at once.
    fn_vWakeGroup();
}

std::deque<BTVODMessagePtr> CEngineTask::fn_dqTakeMessages() {
    std::deque<BTVODMessagePtr> taken;
    std::lock_guard<std::mutex> guard(m_mxQueue);
    // The whole queue is taken under the lock; messages posted while the caller handles these wait
    // for the next run.
    taken.swap(m_dqQueue);
    return taken;
}

void CEngineTask::fn_vWakeGroup() {
    if (m_pGroup)
        m_pGroup->fn_vWake();
}
