/*
 * Runs a list of engine tasks on one thread that the group owns. fn_vLoop runs each task's run
 * step under a read lock in list order and pauses 5 ms between rounds. When every task reports
 * idle, it waits on a condition variable for a wake or for IDLE_WAIT. Adding and removing tasks
 * take the write lock, so they wait for a round in progress.
 */
#include "CTaskGroup.h"

#include "CEngineTask.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace {
constexpr auto ROUND_PAUSE = std::chrono::milliseconds(5);
// An idle group still looks around now and then, so that a missed wake-up costs
// no more than this.
constexpr auto IDLE_WAIT = std::chrono::milliseconds(500);
} // namespace

CTaskGroup::~CTaskGroup() {
    fn_vStop();
}

void CTaskGroup::fn_vAddTask(CEngineTask* task) {
    {
        CWriteGuard guard(m_lkTasks);
        m_vTasks.push_back(task);
    }
    task->fn_vSetGroup(this);
    fn_vWake();
}

void CTaskGroup::fn_vRemoveTask(CEngineTask* task) {
    CWriteGuard guard(m_lkTasks);
    std::erase(m_vTasks, task);
}

bool CTaskGroup::fn_bStart() {
    // A group whose thread exists is treated as started, even if that thread has already left its
    // loop.
    if (m_cThread.joinable())
        return true;
    m_bRunning = true;
    try {
        m_cThread = std::thread([this] { fn_vLoop(); });
    } catch (const std::system_error&) {
        // When no thread can be made, the flag is reset so the group does not claim to run.
        m_bRunning = false;
        return false;
    }
    return true;
}

void CTaskGroup::fn_vStop() {
    m_bRunning = false;
    // The wake ends an idle wait at once, so join returns within one round rather than after up to
    // IDLE_WAIT.
    fn_vWake();
    if (m_cThread.joinable())
        m_cThread.join();
}

void CTaskGroup::fn_vWake() {
    {
        std::lock_guard<std::mutex> guard(m_mxWake);
        m_bWoken = true;
    }
    m_cvWake.notify_one();
}

bool CTaskGroup::fn_bAllIdle() {
    CReadGuard guard(m_lkTasks);
    return std::all_of(m_vTasks.begin(), m_vTasks.end(),
                       [](CEngineTask* task) { return task->fn_bIsIdle(); });
}

void CTaskGroup::fn_vLoop() {
    while (m_bRunning) {
        {
            std::unique_lock<std::mutex> lock(m_mxWake);
            // The flag is cleared before the pause, so a wake that arrives during the 5 ms sleep
            // or the idle check still ends the following wait at once.
            m_bWoken = false;
        }
        std::this_thread::sleep_for(ROUND_PAUSE);
        if (fn_bAllIdle()) {
            std::unique_lock<std::mutex> lock(m_mxWake);
            m_cvWake.wait_for(lock, IDLE_WAIT, [this] { return m_bWoken || !m_bRunning; });
            continue;
        }
        // The read lock is held for the whole round; the results of the run steps are ignored.
        CReadGuard guard(m_lkTasks);
        for (CEngineTask* task : m_vTasks)
            task->fn_bRun();
    }
}
