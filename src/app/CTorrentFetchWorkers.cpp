/*
 * Runs each launched job on its own thread and keeps the threads in a list. Each thread sets a
 * shared done flag after its job. The next launch joins and erases the flagged threads, so
 * finished ones do not pile up.
 */
#include "CTorrentFetchWorkers.h"

#include <system_error>

CTorrentFetchWorkers::~CTorrentFetchWorkers() {
    // Joins every remaining worker, finished or not, so the destructor waits for running jobs.
    for (Worker& worker : m_lWorkers)
        worker.cThread.join();
}

void CTorrentFetchWorkers::fn_vJoinFinished() {
    for (auto it = m_lWorkers.begin(); it != m_lWorkers.end();) {
        // The flag is shared with the thread's lambda, so the thread can still set it while the
        // list entry exists.
        if (it->pDone->load()) {
            it->cThread.join();
            it = m_lWorkers.erase(it);
        } else {
            ++it;
        }
    }
}

bool CTorrentFetchWorkers::fn_bLaunch(std::function<void()> job) {
    fn_vJoinFinished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread thread([job = std::move(job), done] {
            job();
            done->store(true);
        });
        m_lWorkers.push_back(Worker{std::move(thread), done});
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}
