// The portal: the web side of the deployment. Its front end (CPortalFrontEnd, one
// epoll thread) takes every connection and answers the text advertisement, which
// every client asks for about once a second, itself; a connection with any other
// request goes on to cpp-httplib's request handling on a thread of the portal's
// pool. Pages clients fetch often (the program list every 30 s) come from a snapshot
// in memory, which a refresh thread reloads from the database every
// PORTAL_REFRESH_MS; torrent files come from the database, traffic reports go to the
// storage thread.
#pragma once

#include "CFdHolder.h"
#include "CPortalFrontEnd.h"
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
class TaskQueue;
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
    uint16_t fn_usPort() const { return m_cFrontEnd.fn_usPort(); }
    // Serves until fn_vStop (also one called before), then lets the handed-over
    // connections end.
    void fn_vRun();
    // Whether fn_vRun has begun serving.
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
    [[nodiscard]] FrontRoute fn_eRouteHot(const HttpRequestHead& head, std::string& output) const;
    void fn_vHandOver(CFdHolder socket, std::string input);

    struct PoolStopper {
        void operator()(httplib::TaskQueue* pool) const;
    };

    std::unique_ptr<httplib::Server> m_pServer;
    CPortalFrontEnd m_cFrontEnd;
    // Readable once the portal stops: ends the waits of handed-over connections.
    CFdHolder m_fdStopped;
    std::unique_ptr<httplib::TaskQueue, PoolStopper> m_pPool;
    std::atomic<size_t> m_nHandedOver{0};
    std::mutex m_mxStore;
    std::unique_ptr<CServerStore> m_pStore;
    CStoreWorker& m_rWorker;
    std::atomic<std::shared_ptr<const Snapshot>> m_pSnapshot;
    std::mutex m_mxRefresh;
    std::condition_variable_any m_cvRefresh;
    std::jthread m_thRefresh;
};
