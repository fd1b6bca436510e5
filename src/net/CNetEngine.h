// A socket engine: a read thread, a write thread and a timer thread that drive the
// registered connection pools. The read thread sleeps in the poll set until a socket
// is readable (or it is woken: a new connection, an ended one, a stop) and reads only
// the sockets that are. The write thread sleeps until bytes are queued and writes only
// connections that have some. The timer thread ticks every 5 ms while some pool has
// periodic work due, and slowly otherwise.
#pragma once

#include "CSocketEvent.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class CConnectionsPool;

class CNetEngine {
public:
    CNetEngine() = default;
    virtual ~CNetEngine();
    CNetEngine(const CNetEngine&) = delete;
    CNetEngine& operator=(const CNetEngine&) = delete;

    virtual int fn_nGetPoolCount();
    // Registers a pool built for this engine, also on a running engine (the threads
    // take it up at their next round; a pool built while the engine runs must be
    // added this way once constructed). False for a null pool or one built for
    // another engine.
    virtual bool fn_bAddPool(CConnectionsPool* pool);
    // Unregisters a pool and takes its sockets out of the poll sets. On a running
    // engine it returns once no engine thread can call into the pool any more. Called
    // from one of this engine's own threads it cannot wait for that: it prints why and
    // aborts, since going on would leave the threads a dangling pool.
    virtual void fn_vRemovePool(CConnectionsPool* pool);
    virtual bool fn_vStartEngine();
    virtual void fn_vStopEngine();
    virtual bool fn_vStartMonitor();
    virtual void fn_vStopMonitor();

    CSocketEvent& fn_rReadSet() { return m_cReadSet; }
    bool fn_bIsRunning() const { return m_bReadRunning || m_bWriteRunning || m_bTimerRunning; }
    // Whether the read thread polls; passes run by hand read every connection.
    bool fn_bIsPolling() const { return m_bReadRunning; }

    // Bytes were queued on some connection: the write thread runs a round soon.
    void fn_vWakeWriter();
    // The pools' membership changed (a connection joined or ended): the read thread
    // runs a round soon.
    void fn_vWakeReader() { m_cReadSet.fn_vWakeUp(); }

protected:
    virtual void fn_vReadLoop();
    virtual void fn_vWriteLoop();
    virtual void fn_vTimerLoop();

private:
    // One engine thread's copy of the pool list and the list version it saw.
    struct PoolView {
        std::vector<CConnectionsPool*> vPools;
        uint64_t nVersion = 0;
    };
    // Brings a thread's copy up to date at a round boundary and tells a waiting
    // fn_vRemovePool that this thread has seen the change.
    void fn_vRefresh(PoolView& view, std::atomic<uint64_t>& seen);
    // Waits until each running thread has started a round with at least this version.
    void fn_vWaitForRounds(uint64_t version);
    bool fn_bOnEngineThread() const;
    bool fn_bSomePoolDue(const PoolView& view) const;
    bool fn_bSomePoolConnecting(const PoolView& view) const;

    std::mutex m_mxPools;
    std::vector<CConnectionsPool*> m_vPools;
    std::atomic<uint64_t> m_nPoolsVersion{1};
    std::condition_variable m_cvRoundSeen;
    std::atomic<uint64_t> m_nReadSeen{0};
    std::atomic<uint64_t> m_nWriteSeen{0};
    std::atomic<uint64_t> m_nTimerSeen{0};

    CSocketEvent m_cReadSet;
    std::mutex m_mxWake;
    std::condition_variable m_cvWriter;
    std::atomic<bool> m_bWriteWanted{false};
    std::condition_variable m_cvTimer;

    std::thread m_thRead;
    std::thread m_thWrite;
    std::thread m_thTimer;
    std::atomic<bool> m_bReadRunning{false};
    std::atomic<bool> m_bWriteRunning{false};
    std::atomic<bool> m_bTimerRunning{false};
    std::atomic<bool> m_bStopIO{true};
    std::atomic<bool> m_bStopTimer{true};
};
