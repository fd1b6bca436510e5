// The portal's front end: one thread with epoll that accepts the portal's
// connections and serves the requests every client sends all the time (see
// PortalHotRoutes) from answers in memory, one send for all the answers a read
// produced. A connection whose next request is anything else goes, with the input
// read so far, to the full handlers. Bounds: open connections, head size and field
// count, answers queued per connection, idle time and time to send a whole head.
#pragma once

#include "CFdHolder.h"
#include "CPortalConnection.h"
#include "PortalFrontEndTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class CPortalFrontEnd {
public:
    CPortalFrontEnd(FrontRouter router, FrontHandOver handOver, const FrontEndLimits& limits = {});
    ~CPortalFrontEnd();
    CPortalFrontEnd(const CPortalFrontEnd&) = delete;
    CPortalFrontEnd& operator=(const CPortalFrontEnd&) = delete;

    // Binds the IPv4 address and port (0: any free port); `error` says why not.
    [[nodiscard]] bool fn_bListen(const std::string& address, uint16_t port, std::string& error);
    [[nodiscard]] uint16_t fn_usPort() const { return m_usPort; }
    // Serves until fn_vStop, then closes the connections it still holds.
    void fn_vRun();
    // Whether fn_vRun has begun serving.
    [[nodiscard]] bool fn_bRunning() const { return m_bRunning.load(); }
    // From any thread, also before fn_vRun.
    void fn_vStop();
    [[nodiscard]] size_t fn_nOpenConnections() const { return m_nOpen.load(); }

private:
    enum class Watch { NONE, READ, WRITE };
    struct Slot {
        Slot(CFdHolder socket, const FrontEndLimits& limits, int64_t nowMs)
            : cConnection(std::move(socket), limits, nowMs) {}
        CPortalConnection cConnection;
        Watch eWatch = Watch::NONE;
    };

    void fn_vAcceptAll(int64_t nowMs);
    void fn_vFollow(Slot& slot, ConnectionStep step);
    void fn_vWatch(Slot& slot, Watch watch);
    void fn_vClose(int socket);
    void fn_vSweep(int64_t nowMs);

    const FrontRouter m_fRouter;
    const FrontHandOver m_fHandOver;
    const FrontEndLimits m_cLimits;
    CFdHolder m_fdEpoll;
    CFdHolder m_fdWake;
    CFdHolder m_fdListen;
    uint16_t m_usPort = 0;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bRunning{false};
    std::atomic<size_t> m_nOpen{0};
    std::unordered_map<int, std::unique_ptr<Slot>> m_mSlots;
    bool m_bAcceptPaused = false;
};
