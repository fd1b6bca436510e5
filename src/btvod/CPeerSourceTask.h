// The peers each task may connect to: learnt from the tracker booster every scan
// period, marked connected and gone by the pool's events, and handed to the
// neighbour task as candidates (never-connected ones first, then gone ones).
#pragma once

#include "BTVODTaskInfo.h"
#include "CEngineTask.h"
#include "PeerAddress.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class CIntfTrackerBooster;

class CPeerSourceTask : public CEngineTask {
public:
    enum PeerState : int32_t { PEER_NEW = 0, PEER_CONNECTED = 2, PEER_GONE = 4 };

    explicit CPeerSourceTask(CIntfTrackerBooster* booster) : m_pBooster(booster) {}

    void fn_vAddTask(const BTVODTaskInfo& info, const PeerAddress& service);
    void fn_vRemoveTask(const BTVODTaskInfo& info);
    // Appends up to n peers: new ones first, then (unless `newOnly`) gone ones, each
    // in address order.
    void fn_vGetCandidatePeers(int32_t taskKey, size_t n, bool newOnly,
                               std::vector<PeerAddress>& out);
    bool fn_bRun() override;
    bool fn_bIsIdle() override;

private:
    struct SourceTask {
        BTVODTaskInfo cInfo;
        PeerAddress cService;
        std::map<PeerAddress, PeerState> mPeers;
    };

    CIntfTrackerBooster* m_pBooster;
    std::mutex m_mxTasks;
    std::map<int32_t, SourceTask> m_mTasks;
    int64_t m_nLastScan = 0;
};
