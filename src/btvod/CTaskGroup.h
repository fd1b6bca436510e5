// A list of engine tasks and the thread that runs them: every 5 ms, each task's run
// step in insertion order. While every task is idle the thread waits for a post.
#pragma once

#include "CRWLock.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class CEngineTask;

class CTaskGroup {
public:
    CTaskGroup() = default;
    ~CTaskGroup();
    CTaskGroup(const CTaskGroup&) = delete;
    CTaskGroup& operator=(const CTaskGroup&) = delete;

    void fn_vAddTask(CEngineTask* task);
    void fn_vRemoveTask(CEngineTask* task);

    // Starts the thread; false when it cannot be created.
    [[nodiscard]] bool fn_bStart();
    // Clears the running flag and joins the thread.
    void fn_vStop();
    [[nodiscard]] bool fn_bIsRunning() const { return m_bRunning; }
    // Ends a wait of the thread at once.
    void fn_vWake();

private:
    void fn_vLoop();
    bool fn_bAllIdle();

    CRWLock m_lkTasks;
    std::vector<CEngineTask*> m_vTasks;
    std::atomic<bool> m_bRunning{false};
    std::thread m_cThread;
    std::mutex m_mxWake;
    std::condition_variable m_cvWake;
    bool m_bWoken = false;
};
