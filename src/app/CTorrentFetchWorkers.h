// The torrent-fetch workers of program links: one thread per link opened. Each
// runs its job once and ends; finished threads are joined when the next one
// starts, and all are joined when the object goes (before the engines stop).
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

class CTorrentFetchWorkers {
public:
    CTorrentFetchWorkers() = default;
    ~CTorrentFetchWorkers();
    CTorrentFetchWorkers(const CTorrentFetchWorkers&) = delete;
    CTorrentFetchWorkers& operator=(const CTorrentFetchWorkers&) = delete;

    // False when no thread could start: the job is not run.
    [[nodiscard]] bool fn_bLaunch(std::function<void()> job);

private:
    struct Worker {
        std::thread cThread;
        std::shared_ptr<std::atomic<bool>> pDone;
    };
    void fn_vJoinFinished();

    std::list<Worker> m_lWorkers;
};
