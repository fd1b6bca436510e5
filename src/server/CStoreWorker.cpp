/*
 * Runs storage jobs on a single thread, strictly in post order, under one mutex that guards the
 * queue, the byte total and the posted and done counters. fn_bPost admits jobs within both bounds
 * and wakes the thread. fn_vRun pops and runs each job outside the lock. fn_vDrain waits on the
 * done counter. The destructor lets the queue empty before joining.
 */
#include "CStoreWorker.h"

// m_thWorker is declared last, so every member fn_vRun touches is built before the thread starts.
CStoreWorker::CStoreWorker(std::unique_ptr<CServerStore> store, size_t maxJobs, size_t maxBytes)
    : m_pStore(std::move(store)), m_nMaxJobs(maxJobs), m_nMaxBytes(maxBytes),
      m_thWorker([this] { fn_vRun(); }) {}

CStoreWorker::~CStoreWorker() {
    {
        std::lock_guard<std::mutex> lock(m_mxQueue);
        m_bStopping = true;
    }
    m_cvQueue.notify_all();
    m_thWorker.join();
}

bool CStoreWorker::fn_bPost(Job job, size_t bytes) {
    {
        std::lock_guard<std::mutex> lock(m_mxQueue);
        // Compared as a subtraction so queued + bytes cannot overflow, since m_nQueuedBytes never
        // exceeds m_nMaxBytes. Example: max 100, queued 70, bytes 40: 40 > 30, so the post is
        // refused.
        if (m_bStopping || m_dqJobs.size() >= m_nMaxJobs || bytes > m_nMaxBytes - m_nQueuedBytes)
            return false;
        m_dqJobs.push_back({std::move(job), bytes});
        m_nQueuedBytes += bytes;
        ++m_nPosted;
    }
    m_cvQueue.notify_one();
    return true;
}

void CStoreWorker::fn_vDrain() {
    std::unique_lock<std::mutex> lock(m_mxQueue);
    // Jobs run in post order, so done reaching this snapshot means every earlier post has
    // finished. Later posts are not waited for.
    const uint64_t target = m_nPosted;
    m_cvDone.wait(lock, [&] { return m_nDone >= target; });
}

void CStoreWorker::fn_vRun() {
    std::unique_lock<std::mutex> lock(m_mxQueue);
    for (;;) {
        m_cvQueue.wait(lock, [&] { return m_bStopping || !m_dqJobs.empty(); });
        if (m_dqJobs.empty())
            return; // stopping, and nothing left to do
        Queued next = std::move(m_dqJobs.front());
        m_dqJobs.pop_front();
        // Unlocked while the job runs, so posts and drains are not held up by the database.
        lock.unlock();
        next.fnJob(*m_pStore);
        next.fnJob = nullptr; // what the job held goes before it counts as done
        lock.lock();
        // Bytes are released only after the job ran, so the bound also covers the job in progress.
        m_nQueuedBytes -= next.nBytes;
        ++m_nDone;
        m_cvDone.notify_all();
    }
}
