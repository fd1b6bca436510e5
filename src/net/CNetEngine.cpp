#include "CNetEngine.h"

#include "CConnectionsPool.h"
#include "Diagnostics.h"
#include "basicconfig.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>

CNetEngine::~CNetEngine() {
    fn_vStopMonitor();
    fn_vStopEngine();
    for (CConnectionsPool* pool : m_vPools)
        pool->fn_vDetachEngine();
    m_vPools.clear();
}

int CNetEngine::fn_nGetPoolCount() {
    std::lock_guard<std::mutex> guard(m_mxPools);
    return static_cast<int>(m_vPools.size());
}

bool CNetEngine::fn_bAddPool(CConnectionsPool* pool) {
    if (!pool)
        return false;
    // The pool's connections join the poll set of the engine the pool was built for.
    if (pool->fn_pGetEngine() != this) {
        fn_vPrintDiag(DIAG_ENGINE, "CNetEngine::fn_bAddPool: the pool belongs to another engine\n");
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(m_mxPools);
        if (std::find(m_vPools.begin(), m_vPools.end(), pool) != m_vPools.end())
            return true;
        m_vPools.push_back(pool);
        ++m_nPoolsVersion;
    }
    if (m_bTimerRunning)
        pool->fn_vStart();
    fn_vWakeReader();
    fn_vWakeWriter();
    return true;
}

void CNetEngine::fn_vRemovePool(CConnectionsPool* pool) {
    uint64_t version;
    {
        std::lock_guard<std::mutex> guard(m_mxPools);
        if (std::find(m_vPools.begin(), m_vPools.end(), pool) == m_vPools.end())
            return;
        std::erase(m_vPools, pool);
        version = ++m_nPoolsVersion;
    }
    if (!fn_bIsRunning()) {
        pool->fn_vLeaveAllPollSets();
        return;
    }
    if (fn_bOnEngineThread()) {
        fn_vPrintDiag(DIAG_ENGINE,
                      "CNetEngine::fn_vRemovePool: a pool was removed from inside its own engine's "
                      "pass; the engine would keep calling it\n");
        std::abort();
    }
    // First no thread calls into the pool any more; then its sockets leave the poll
    // set, and one more read round makes sure no poll result still names them.
    fn_vWaitForRounds(version);
    pool->fn_vLeaveAllPollSets();
    {
        std::lock_guard<std::mutex> guard(m_mxPools);
        version = ++m_nPoolsVersion;
    }
    fn_vWaitForRounds(version);
}

void CNetEngine::fn_vWaitForRounds(uint64_t version) {
    fn_vWakeReader();
    fn_vWakeWriter();
    { std::lock_guard<std::mutex> guard(m_mxWake); }
    m_cvTimer.notify_all();
    std::unique_lock<std::mutex> lock(m_mxPools);
    m_cvRoundSeen.wait(lock, [&] {
        return (!m_bReadRunning || m_nReadSeen >= version) &&
               (!m_bWriteRunning || m_nWriteSeen >= version) &&
               (!m_bTimerRunning || m_nTimerSeen >= version);
    });
}

void CNetEngine::fn_vRefresh(PoolView& view, std::atomic<uint64_t>& seen) {
    if (view.nVersion == m_nPoolsVersion.load())
        return;
    {
        std::lock_guard<std::mutex> guard(m_mxPools);
        view.vPools = m_vPools;
        view.nVersion = m_nPoolsVersion.load();
        seen = view.nVersion;
    }
    m_cvRoundSeen.notify_all();
}

bool CNetEngine::fn_bOnEngineThread() const {
    const std::thread::id self = std::this_thread::get_id();
    return self == m_thRead.get_id() || self == m_thWrite.get_id() || self == m_thTimer.get_id();
}

bool CNetEngine::fn_bSomePoolDue(const PoolView& view) const {
    return std::any_of(view.vPools.begin(), view.vPools.end(),
                       [](CConnectionsPool* pool) { return pool->fn_bHasPeriodicWorkDue(); });
}

bool CNetEngine::fn_bSomePoolConnecting(const PoolView& view) const {
    return std::any_of(view.vPools.begin(), view.vPools.end(),
                       [](CConnectionsPool* pool) { return pool->fn_bHasConnectsInProgress(); });
}

void CNetEngine::fn_vWakeWriter() {
    if (m_bWriteWanted.exchange(true))
        return;
    { std::lock_guard<std::mutex> guard(m_mxWake); }
    m_cvWriter.notify_one();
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
    fn_vWakeReader();
    {
        std::lock_guard<std::mutex> guard(m_mxWake);
        m_bWriteWanted = true;
    }
    m_cvWriter.notify_all();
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
    {
        std::lock_guard<std::mutex> guard(m_mxPools);
        for (CConnectionsPool* pool : m_vPools)
            pool->fn_vStart();
    }
    try {
        m_thTimer = std::thread([this] { fn_vTimerLoop(); });
    } catch (const std::system_error&) {
        m_bTimerRunning = false;
        return false;
    }
    return true;
}

void CNetEngine::fn_vStopMonitor() {
    if (!m_thTimer.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(m_mxWake);
        m_bStopTimer = true;
    }
    m_cvTimer.notify_all();
    {
        std::lock_guard<std::mutex> guard(m_mxPools);
        for (CConnectionsPool* pool : m_vPools)
            pool->fn_vStop();
    }
    m_thTimer.join();
}

// Marks a thread stopped and lets a waiting fn_vRemovePool stop waiting for it.
namespace {
void markStopped(std::atomic<bool>& running, std::mutex& mx, std::condition_variable& cv) {
    {
        std::lock_guard<std::mutex> guard(mx);
        running = false;
    }
    cv.notify_all();
}
} // namespace

void CNetEngine::fn_vReadLoop() {
    PoolView view;
    bool progress = false;
    bool stuck = false;
    while (!m_bStopIO) {
        fn_vRefresh(view, m_nReadSeen);
        // After a round that took bytes, look again at once; a round that found ready
        // sockets but could take nothing (buffers full) pauses before the next look,
        // since the poll set keeps reporting those sockets.
        if (stuck)
            std::this_thread::sleep_for(std::chrono::microseconds(ENGINE_ROUND_SLEEP_US));
        const int ready = m_cReadSet.fn_nWaitForReady(progress ? 0 : ENGINE_IDLE_WAIT_US);
        if (m_bStopIO)
            break;
        fn_vRefresh(view, m_nReadSeen);
        progress = false;
        for (CConnectionsPool* pool : view.vPools)
            progress = pool->fn_bOnReadPass() || progress;
        stuck = ready > 0 && !progress;
    }
    markStopped(m_bReadRunning, m_mxPools, m_cvRoundSeen);
}

void CNetEngine::fn_vWriteLoop() {
    PoolView view;
    CConnectionsPool::WriteState state = CConnectionsPool::WRITE_IDLE;
    while (!m_bStopIO) {
        fn_vRefresh(view, m_nWriteSeen);
        // Flowing bytes go out at once. Bytes held up by full sockets are retried after
        // a short pause, connects in progress are checked every round period, and an
        // idle thread sleeps until bytes are queued.
        if (state == CConnectionsPool::WRITE_BLOCKED) {
            // Bytes queued meanwhile wait for this pause too: waking for them would
            // retry the full sockets in a tight loop.
            std::this_thread::sleep_for(std::chrono::microseconds(ENGINE_BLOCKED_WRITE_SLEEP_US));
        } else if (state == CConnectionsPool::WRITE_IDLE) {
            const int64_t waitMicros =
                fn_bSomePoolConnecting(view) ? ENGINE_ROUND_SLEEP_US : ENGINE_IDLE_WAIT_US;
            std::unique_lock<std::mutex> lock(m_mxWake);
            m_cvWriter.wait_for(lock, std::chrono::microseconds(waitMicros),
                                [this] { return m_bWriteWanted.load(); });
        }
        m_bWriteWanted = false;
        if (m_bStopIO)
            break;
        fn_vRefresh(view, m_nWriteSeen);
        state = CConnectionsPool::WRITE_IDLE;
        for (CConnectionsPool* pool : view.vPools)
            state = std::max(state, pool->fn_eOnWritePass());
    }
    markStopped(m_bWriteRunning, m_mxPools, m_cvRoundSeen);
}

void CNetEngine::fn_vTimerLoop() {
    PoolView view;
    while (!m_bStopTimer) {
        fn_vRefresh(view, m_nTimerSeen);
        const int64_t periodMicros =
            fn_bSomePoolDue(view) ? ENGINE_ROUND_SLEEP_US : ENGINE_IDLE_TICK_US;
        const auto due = std::chrono::steady_clock::now() + std::chrono::microseconds(periodMicros);
        bool changed;
        {
            // A change of the pool list ends the wait early, so that a removal need not
            // wait a whole idle tick; the tick itself still comes when it is due.
            std::unique_lock<std::mutex> lock(m_mxWake);
            const uint64_t version = view.nVersion;
            changed = m_cvTimer.wait_until(lock, due, [&] {
                return m_bStopTimer.load() || m_nPoolsVersion.load() != version;
            });
        }
        if (m_bStopTimer)
            break;
        fn_vRefresh(view, m_nTimerSeen);
        if (changed && std::chrono::steady_clock::now() < due)
            continue;
        for (CConnectionsPool* pool : view.vPools)
            pool->fn_bOnTimer();
    }
    markStopped(m_bTimerRunning, m_mxPools, m_cvRoundSeen);
}
