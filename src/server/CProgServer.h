// The program server: accepts program client contacts on its port and runs each
// CProgContact over a non-blocking socket, all on one thread with epoll. Writes go
// to the storage thread, whose answers come back through a wake-up descriptor, so
// a slow database never holds a socket up. Bounds (ProgServerLimits): open contacts
// from one address and in all (further connections are closed at once), the time
// of one contact, and the bytes all contacts together may hold buffered.
#pragma once

#include "CFdHolder.h"
#include "CProgContact.h"
#include "ServerLimits.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CStoreWorker;

class CProgServer {
public:
    explicit CProgServer(CStoreWorker& worker, const ProgServerLimits& limits = {});
    ~CProgServer();
    CProgServer(const CProgServer&) = delete;
    CProgServer& operator=(const CProgServer&) = delete;

    // Binds the IPv4 address and port (0: any free port); a status line on failure.
    [[nodiscard]] bool fn_bListen(const std::string& address, uint16_t port);
    uint16_t fn_usPort() const { return m_usPort; }
    // Serves contacts until fn_vStop; then closes the open ones.
    void fn_vRun();
    // From any thread.
    void fn_vStop();
    size_t fn_nOpenContacts() const { return m_nOpen.load(); }

private:
    struct Slot;
    enum class CloseNote { QUIET, REPORT };

    void fn_vPostToLoop(std::function<void()> task);
    void fn_vRunPosted();
    void fn_vAcceptAll();
    void fn_vPauseAccepting(const char* why);
    void fn_vRead(Slot& slot);
    void fn_vWrite(Slot& slot);
    // Posts the contact's jobs, sends what it queued and follows its step.
    void fn_vAfterStep(Slot& slot, ContactStep step);
    [[nodiscard]] bool fn_bPostJobs(Slot& slot);
    void fn_vOnChangesApplied(uint64_t id, bool stored, const std::vector<ProgramId>& missing);
    void fn_vWatch(Slot& slot);
    void fn_vClose(uint64_t id, CloseNote note, const std::string& why);
    void fn_vSweep(int64_t now);

    CStoreWorker& m_rWorker;
    const ProgServerLimits m_cLimits;
    CFdHolder m_fdListen;
    CFdHolder m_fdEpoll;
    CFdHolder m_fdWake;
    uint16_t m_usPort = 0;
    std::atomic<bool> m_bStop{false};
    std::atomic<size_t> m_nOpen{0};
    uint64_t m_nNextId = 0;
    std::unordered_map<uint64_t, std::unique_ptr<Slot>> m_mSlots;
    std::unordered_map<std::string, size_t> m_mPerAddress;
    size_t m_nBuffered = 0;
    bool m_bAcceptPaused = false;
    int64_t m_nLastRefusalNote = 0;
    size_t m_nRefused = 0;
    std::mutex m_mxPosted;
    std::vector<std::function<void()>> m_vPosted;
};
