// A socket engine: a read thread, a write thread and a timer thread that drive the
// registered connection pools. The read and write threads wait on their poll set
// (which only paces them) and then run every pool's read or write pass; the timer
// thread runs every pool's periodic tick. Each round sleeps 5 ms.
#pragma once

#include "CSocketEvent.h"

#include <atomic>
#include <thread>
#include <vector>

class CConnectionsPool;

class CNetEngine {
public:
    CNetEngine() = default;
    virtual ~CNetEngine();
    CNetEngine(const CNetEngine&) = delete;
    CNetEngine& operator=(const CNetEngine&) = delete;

    virtual int fn_nGetPoolCount();
    // Refused while any thread runs.
    virtual bool fn_bAddPool(CConnectionsPool* pool);
    // Ignored while any thread runs.
    virtual void fn_vRemovePool(CConnectionsPool* pool);
    virtual bool fn_vStartEngine();
    virtual void fn_vStopEngine();
    virtual bool fn_vStartMonitor();
    virtual void fn_vStopMonitor();

    CSocketEvent& fn_rReadSet() { return m_cReadSet; }
    CSocketEvent& fn_rWriteSet() { return m_cWriteSet; }
    bool fn_bIsRunning() const { return m_bReadRunning || m_bWriteRunning || m_bTimerRunning; }

protected:
    virtual void fn_vReadLoop();
    virtual void fn_vWriteLoop();
    virtual void fn_vTimerLoop();

private:
    std::vector<CConnectionsPool*> m_vPools;
    CSocketEvent m_cReadSet;
    CSocketEvent m_cWriteSet;
    std::thread m_thRead;
    std::thread m_thWrite;
    std::thread m_thTimer;
    std::atomic<bool> m_bReadRunning{false};
    std::atomic<bool> m_bWriteRunning{false};
    std::atomic<bool> m_bTimerRunning{false};
    std::atomic<bool> m_bStopIO{true};
    std::atomic<bool> m_bStopTimer{true};
};
