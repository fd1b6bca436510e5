// The engine's read poll set (room for 1024 sockets). A wait marks each connection
// whose socket is readable (or closed or failed) so that the read pass reads only
// those; another thread can cut a wait short with fn_vWakeUp.
#pragma once

#include <apr_poll.h>
#include <atomic>
#include <cstdint>

class CConnection;
class CMemoryPool;

class CSocketEvent {
public:
    CSocketEvent();
    ~CSocketEvent();
    CSocketEvent(const CSocketEvent&) = delete;
    CSocketEvent& operator=(const CSocketEvent&) = delete;

    // Adds the connection's socket for reading (readable, error, hang-up). A full set
    // or a failed add prints its line and returns false; the caller drops that
    // connection.
    [[nodiscard]] bool fn_bAddPollConn(CConnection* connection);
    void fn_vRemovePollConn(CConnection* connection);
    // Waits up to the time-out (microseconds) for readable sockets, marks their
    // connections readable and returns how many there were; 0 after a time-out or a
    // wake-up.
    int fn_nWaitForReady(int64_t timeoutMicros);
    // Ends a wait in progress, or the next one, at once.
    void fn_vWakeUp();

    int fn_nCount() const { return m_nCount.load(); }

private:
    CMemoryPool* m_pPool = nullptr;
    apr_pollset_t* m_pPollset = nullptr;
    std::atomic<int> m_nCount{0};
    std::atomic<bool> m_bWakePending{false};
};
