#include "CNetEngine.h"

#include "CConnectionsPool.h"
#include "CTimeService.h"
#include "basicconfig.h"

#include <algorithm>
#include <system_error>

CNetEngine::~CNetEngine() {
    fn_vStopMonitor();
    fn_vStopEngine();
    for (CConnectionsPool* pool : m_vPools)
        pool->fn_vDetachEngine();
    m_vPools.clear();
}

int CNetEngine::fn_nGetPoolCount() {
    return static_cast<int>(m_vPools.size());
}

bool CNetEngine::fn_bAddPool(CConnectionsPool* pool) {
    if (!pool || fn_bIsRunning())
        return false;
    m_vPools.push_back(pool);
    return true;
}

void CNetEngine::fn_vRemovePool(CConnectionsPool* pool) {
    if (fn_bIsRunning())
        return;
    std::erase(m_vPools, pool);
}

bool CNetEngine::fn_vStartEngine() {
    m_bStopIO = false;
    try {
        if (!m_thRead.joinable()) {
            m_bReadRunning = true;
            m_thRead = std::thread([this] { fn_vReadLoop(); });
        }
        if (!m_thWrite.joinable()) {
            m_bWriteRunning = true;
            m_thWrite = std::thread([this] { fn_vWriteLoop(); });
        }
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CNetEngine::fn_vStopEngine() {
    if (!m_thRead.joinable() && !m_thWrite.joinable())
        return;
    m_bStopIO = true;
    if (m_thWrite.joinable())
        m_thWrite.join();
    if (m_thRead.joinable())
        m_thRead.join();
}

bool CNetEngine::fn_vStartMonitor() {
    if (m_thTimer.joinable())
        return true;
    m_bStopTimer = false;
    m_bTimerRunning = true;
    for (CConnectionsPool* pool : m_vPools)
        pool->fn_vStart();
    try {
        m_thTimer = std::thread([this] { fn_vTimerLoop(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CNetEngine::fn_vStopMonitor() {
    if (!m_thTimer.joinable())
        return;
    m_bStopTimer = true;
    for (CConnectionsPool* pool : m_vPools)
        pool->fn_vStop();
    m_thTimer.join();
}

void CNetEngine::fn_vReadLoop() {
    CTimeService* time = CTimeService::fn_pGet();
    bool busy = false;
    while (m_bReadRunning) {
        if (m_bStopIO) {
            m_bReadRunning = false;
            break;
        }
        // After a pass that took bytes the next round waits for the sockets at once
        // instead of pausing first; idle or stuck rounds keep the pause.
        if (!busy)
            time->fn_vSleep(ENGINE_ROUND_SLEEP_US);
        m_cReadSet.fn_bWaitForEvent(ENGINE_POLL_WAIT_US);
        busy = false;
        for (CConnectionsPool* pool : m_vPools)
            busy = pool->fn_bOnReadPass() || busy;
    }
}

void CNetEngine::fn_vWriteLoop() {
    CTimeService* time = CTimeService::fn_pGet();
    CConnectionsPool::WriteState state = CConnectionsPool::WRITE_IDLE;
    while (m_bWriteRunning) {
        if (m_bStopIO) {
            m_bWriteRunning = false;
            break;
        }
        // Bytes that are flowing go out without a pause; bytes held up by full sockets
        // are retried after a short one.
        if (state == CConnectionsPool::WRITE_IDLE)
            time->fn_vSleep(ENGINE_ROUND_SLEEP_US);
        else if (state == CConnectionsPool::WRITE_BLOCKED)
            time->fn_vSleep(ENGINE_BLOCKED_WRITE_SLEEP_US);
        m_cWriteSet.fn_bWaitForEvent(ENGINE_POLL_WAIT_US);
        state = CConnectionsPool::WRITE_IDLE;
        for (CConnectionsPool* pool : m_vPools)
            state = std::max(state, pool->fn_eOnWritePass());
    }
}

void CNetEngine::fn_vTimerLoop() {
    CTimeService* time = CTimeService::fn_pGet();
    while (m_bTimerRunning) {
        if (m_bStopTimer) {
            m_bTimerRunning = false;
            break;
        }
        time->fn_vSleep(ENGINE_ROUND_SLEEP_US);
        for (CConnectionsPool* pool : m_vPools)
            pool->fn_bOnTimer();
    }
}
