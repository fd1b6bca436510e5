// The portal: the web side of the deployment over cpp-httplib. It serves the pages
// clients fetch all the time (the text advertisement about once a second per client,
// the program list every 30 s) from a snapshot in memory, which a refresh thread
// reloads from the database every PORTAL_REFRESH_MS; torrent files come from the
// database, traffic reports go to the storage thread.
#pragma once

#include "CServerStore.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

class CStoreWorker;

class CPortal {
public:
    // `store`: a connection of the portal's own, for its reads.
    CPortal(std::unique_ptr<CServerStore> store, CStoreWorker& worker);
    ~CPortal();
    CPortal(const CPortal&) = delete;
    CPortal& operator=(const CPortal&) = delete;

    // Binds the address and port (0: any free port); a status line on failure.
    [[nodiscard]] bool fn_bListen(const std::string& address, uint16_t port);
    uint16_t fn_usPort() const { return m_usPort; }
    // Serves until fn_vStop.
    void fn_vRun();
    // Whether fn_vRun has begun serving (a stop before that would be missed).
    bool fn_bRunning() const;
    // From any thread.
    void fn_vStop();
    // Reloads the catalogue and the settings now.
    void fn_vRefresh();

private:
    struct Snapshot;
    void fn_vHandle(const httplib::Request& request, httplib::Response& response);
    void fn_vProgramList(const Snapshot& snapshot, const httplib::Request& request,
                         httplib::Response& response);
    void fn_vTorrent(const ProgramId& id, httplib::Response& response);
    void fn_vSpeedReport(bool upload, const httplib::Request& request, httplib::Response& response);
    void fn_vRefreshLoop(std::stop_token stop);

    std::unique_ptr<httplib::Server> m_pServer;
    std::mutex m_mxStore;
    std::unique_ptr<CServerStore> m_pStore;
    CStoreWorker& m_rWorker;
    uint16_t m_usPort = 0;
    std::atomic<std::shared_ptr<const Snapshot>> m_pSnapshot;
    std::mutex m_mxRefresh;
    std::condition_variable_any m_cvRefresh;
    std::jthread m_thRefresh;
};
