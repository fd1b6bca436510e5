// The storage thread: runs jobs on the server's store one after another, in the
// order they were posted. The program server and the portal post their writes
// here so that no socket waits for the database. The queue is bounded in jobs and
// bytes; a post beyond it is refused and the caller says so to its client.
#pragma once

#include "CServerStore.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CStoreWorker {
public:
    using Job = std::function<void(CServerStore&)>;

    CStoreWorker(std::unique_ptr<CServerStore> store, size_t maxJobs, size_t maxBytes);
    // Runs what is queued, then ends the thread.
    ~CStoreWorker();
    CStoreWorker(const CStoreWorker&) = delete;
    CStoreWorker& operator=(const CStoreWorker&) = delete;

    // `bytes`: what the job holds, counted against the byte bound.
    [[nodiscard]] bool fn_bPost(Job job, size_t bytes);
    // Waits until every job posted before this call has run.
    void fn_vDrain();

private:
    struct Queued {
        Job fnJob;
        size_t nBytes;
    };
    void fn_vRun();

    std::unique_ptr<CServerStore> m_pStore;
    const size_t m_nMaxJobs;
    const size_t m_nMaxBytes;
    std::mutex m_mxQueue;
    std::condition_variable m_cvQueue;
    std::condition_variable m_cvDone;
    std::deque<Queued> m_dqJobs;
    size_t m_nQueuedBytes = 0;
    uint64_t m_nPosted = 0;
    uint64_t m_nDone = 0;
    bool m_bStopping = false;
    std::thread m_thWorker;
};
