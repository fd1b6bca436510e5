#include "CRWLock.h"

#include <utility>
#include <vector>

// The resource is a flag under the guard mutex rather than a mutex of its own, so
// that a thread other than the one that took it may release it.
void CRWLock::fn_vTakeResource(std::unique_lock<std::mutex>& guard) {
    m_cvResource.wait(guard, [this] { return !m_bResourceHeld; });
    m_bResourceHeld = true;
}

void CRWLock::fn_vReleaseResource() {
    m_bResourceHeld = false;
    m_cvResource.notify_all();
}

namespace {
// The read locks each thread holds, per lock. A count may outlive a read lock that
// another thread released; it then only lets this thread join active readers ahead
// of a waiting writer, never while a writer holds the resource.
thread_local std::vector<std::pair<const CRWLock*, int>> t_vHeldReads;
} // namespace

int& CRWLock::fn_rHeldByThisThread() {
    for (auto& [lock, count] : t_vHeldReads) {
        if (lock == this)
            return count;
    }
    return t_vHeldReads.emplace_back(this, 0).second;
}

void CRWLock::fn_vForgetIfNone() {
    std::erase_if(t_vHeldReads,
                  [this](const auto& held) { return held.first == this && held.second <= 0; });
}

void CRWLock::fn_vReadLock() {
    std::unique_lock<std::mutex> guard(m_mxGuard);
    int& held = fn_rHeldByThisThread();
    if (m_nActiveReaders > 0 && (m_nWaitingWriters == 0 || held > 0)) {
        ++m_nActiveReaders;
        ++held;
        return;
    }
    if (m_nQueuedReaders > 0) {
        // Join the queue; the first queued reader admits everyone at once.
        ++m_nQueuedReaders;
        unsigned admission = m_nAdmission;
        m_cvQueue.wait(guard, [&] { return m_nAdmission != admission; });
        ++fn_rHeldByThisThread();
        return;
    }
    m_nQueuedReaders = 1;
    fn_vTakeResource(guard);
    m_nActiveReaders += m_nQueuedReaders;
    m_nQueuedReaders = 0;
    ++m_nAdmission;
    m_cvQueue.notify_all();
    ++fn_rHeldByThisThread();
}

void CRWLock::fn_vReadUnlock() {
    std::lock_guard<std::mutex> guard(m_mxGuard);
    --fn_rHeldByThisThread();
    fn_vForgetIfNone();
    if (m_nActiveReaders > 0 && --m_nActiveReaders == 0)
        fn_vReleaseResource();
}

void CRWLock::fn_vWriteLock() {
    std::unique_lock<std::mutex> guard(m_mxGuard);
    ++m_nWaitingWriters;
    fn_vTakeResource(guard);
}

void CRWLock::fn_vWriteUnlock() {
    std::lock_guard<std::mutex> guard(m_mxGuard);
    --m_nWaitingWriters;
    fn_vReleaseResource();
}

int CRWLock::fn_nActiveReaders() {
    std::lock_guard<std::mutex> guard(m_mxGuard);
    return m_nActiveReaders;
}

int CRWLock::fn_nWaitingWriters() {
    std::lock_guard<std::mutex> guard(m_mxGuard);
    return m_nWaitingWriters;
}
