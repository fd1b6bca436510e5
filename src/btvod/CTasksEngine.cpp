/*
 * Adds task groups to the network engine's start and stop: every group's thread starts before the
 * I/O threads and stops before them, under a mutex that also guards the group list and its running
 * flag.
 */
#include "CTasksEngine.h"

#include "CTaskGroup.h"

#include <algorithm>

CTasksEngine::~CTasksEngine() {
    // The monitor is stopped before the engine's groups and I/O threads.
    fn_vStopMonitor();
    fn_vStopEngine();
}

void CTasksEngine::fn_vAddTaskGroup(CTaskGroup* group) {
    std::lock_guard<std::mutex> guard(m_mxGroups);
    // The group is started while the mutex is held, so an engine start or stop cannot interleave
    // with it.
    if (m_bGroupsRunning && !group->fn_bStart())
        return;
    m_vGroups.push_back(group);
}

void CTasksEngine::fn_vRemoveTaskGroup(CTaskGroup* group) {
    std::lock_guard<std::mutex> guard(m_mxGroups);
    // The group is stopped even if it was never started.
    group->fn_vStop();
    std::erase(m_vGroups, group);
}

bool CTasksEngine::fn_vStartEngine() {
    {
        std::lock_guard<std::mutex> guard(m_mxGroups);
        for (CTaskGroup* group : m_vGroups)
            if (!group->fn_bIsRunning())
                (void)group->fn_bStart(); // a group without a thread stays without one
        m_bGroupsRunning = true;
    }
    return CNetEngine::fn_vStartEngine();
}

void CTasksEngine::fn_vStopEngine() {
    {
        std::lock_guard<std::mutex> guard(m_mxGroups);
        for (CTaskGroup* group : m_vGroups)
            group->fn_vStop();
        m_bGroupsRunning = false;
    }
    CNetEngine::fn_vStopEngine();
}
