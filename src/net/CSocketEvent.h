// One APR poll set with room for 1024 sockets. The engines only use it to pace
// their loops: a wait returns when any socket signalled or the time-out passed.
#pragma once

#include <apr_poll.h>
#include <atomic>

class CConnection;
class CMemoryPool;

class CSocketEvent {
public:
    CSocketEvent();
    ~CSocketEvent();
    CSocketEvent(const CSocketEvent&) = delete;
    CSocketEvent& operator=(const CSocketEvent&) = delete;

    // Adds the connection's socket for reading (readable, error, hang-up) or for
    // writing (writable). A full set or a failed add prints its line and returns
    // false; the caller drops that connection.
    [[nodiscard]] bool fn_bAddPollConn(CConnection* connection);
    [[nodiscard]] bool fn_bAddPollConnWrite(CConnection* connection);
    void fn_vRemovePollConn(CConnection* connection);
    // True when at least one socket signalled within the time-out (microseconds).
    bool fn_bWaitForEvent(int64_t timeoutMicros);

    int fn_nCount() const { return m_nCount.load(); }

private:
    bool fn_bAdd(CConnection* connection, apr_int16_t events, bool forWriting);

    CMemoryPool* m_pPool = nullptr;
    apr_pollset_t* m_pPollset = nullptr;
    std::atomic<int> m_nCount{0};
};
