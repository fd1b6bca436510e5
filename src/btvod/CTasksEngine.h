// The video-on-demand engine's socket engine: the read, write and timer threads of
// the network core plus one thread per task group.
#pragma once

#include "CNetEngine.h"

#include <mutex>
#include <vector>

class CTaskGroup;

class CTasksEngine : public CNetEngine {
public:
    CTasksEngine() = default;
    ~CTasksEngine() override;

    // Appends the group; when the engine runs, its thread starts first, and a group
    // whose thread cannot start is not added.
    void fn_vAddTaskGroup(CTaskGroup* group);
    // Stops the group's thread and removes it.
    void fn_vRemoveTaskGroup(CTaskGroup* group);

    // Starts every group's thread, then the I/O threads (their result is reported).
    bool fn_vStartEngine() override;
    // Stops every group's thread, then the I/O threads.
    void fn_vStopEngine() override;

private:
    std::mutex m_mxGroups;
    std::vector<CTaskGroup*> m_vGroups;
    bool m_bGroupsRunning = false;
};
