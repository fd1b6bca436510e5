// Base of every engine's set of connections: an active list of connected
// connections and a pending list of outgoing connects in progress, each under a
// readers/writer lock. The pool registers with one socket engine, whose threads run
// its read pass, write pass and periodic tick; it may join and leave an engine that
// is running.
#pragma once

#include "CRWLock.h"

#include <atomic>
#include <mutex>
#include <vector>

class CConnection;
class CNetEngine;

class CConnectionsPool {
public:
    // Joins the engine at once unless it is running: then the creator calls
    // engine->fn_bAddPool once the pool is fully constructed.
    explicit CConnectionsPool(CNetEngine* engine);
    // Marks the pool closing, leaves the engine and destroys the connections still
    // held. By then the subclass is gone: a connection's fn_vOnClose checks
    // fn_bIsClosing before it calls into its pool. A subclass whose connections must
    // reach the subclass on close calls fn_vDestroyConnections in its own destructor
    // instead; a subclass whose tick must not run half-destroyed calls fn_vLeaveEngine
    // first in its destructor.
    virtual ~CConnectionsPool();
    CConnectionsPool(const CConnectionsPool&) = delete;
    CConnectionsPool& operator=(const CConnectionsPool&) = delete;

    // One read step on every live connection the poll set reported readable (and on
    // every one when the pool has no engine); true when some connection took bytes
    // from its socket.
    virtual bool fn_bOnReadPass();
    // How busy a write pass left the connections: bytes still waiting after some were
    // sent, bytes waiting on full sockets only, or nothing waiting.
    enum WriteState { WRITE_IDLE = 0, WRITE_BLOCKED = 1, WRITE_FLOWING = 2 };
    // One write step on every live connection with bytes waiting.
    virtual WriteState fn_eOnWritePass();
    virtual void fn_vStart() { m_bStop = false; }
    virtual void fn_vStop() { m_bStop = true; }
    // Base tick: every live connection's tick. Subclasses do their periodic work and
    // then call this.
    virtual bool fn_bOnTimer();
    virtual CConnection* fn_pCreateConnection() { return nullptr; }
    // Whether the engine must tick at its full rate for this pool: while connects are
    // in progress, connections wait to join, or some connection has periodic work due
    // (and, for a pool that asked for TickRate::WhileConnected, while it holds any
    // connection). Without any such pool the engine ticks slowly.
    [[nodiscard]] virtual bool fn_bHasPeriodicWorkDue();
    // Whether outgoing connects wait to complete (the write thread checks them).
    bool fn_bHasConnectsInProgress();

    // Takes ownership. A connected connection joins the active list and the engine's
    // poll sets at the start of the engine's next pass, so this may be called from
    // any thread, also from inside a pass of this very pool.
    void fn_vAddConnection(CConnection* connection);
    // Leaves the engine (fn_vLeaveEngine), then takes every connection out of the
    // lists and destroys it.
    void fn_vDestroyConnections();
    // Unregisters from the engine; returns once no engine thread calls into the pool
    // any more. The pool's connections stay, out of the poll set.
    void fn_vLeaveEngine();
    int fn_nGetConnectionCount() const { return m_nConnections.load(); }
    int fn_nGetPendingCount();

    // Takes the connection's socket out of the engine's poll set (once). A pending
    // connection leaves it before another engine takes its socket over, so that
    // no later removal touches a descriptor the new owner may already have closed.
    void fn_vLeavePollSets(CConnection* connection);
    // Takes every active connection's socket out of the engine's poll set.
    void fn_vLeaveAllPollSets();

    bool fn_bIsStopped() const { return m_bStop; }
    // True while the pool itself is being destroyed.
    bool fn_bIsClosing() const { return m_bClosing; }
    CNetEngine* fn_pGetEngine() const { return m_pEngine.load(); }
    // Called by an engine that is destroyed before its pools.
    void fn_vDetachEngine() { m_pEngine = nullptr; }

    // Runs f(connection) for each connection of the active list under its read lock.
    template <class F> void fn_vForEachConnection(F f) {
        CReadGuard guard(m_lkActive);
        for (CConnection* connection : m_vActive)
            f(connection);
    }

protected:
    // How often a pool's own tick needs to run while it holds connections: only when
    // a connection says its tick is due, or at the full rate as long as it holds any
    // (a pool whose tick paces transfers or rate periods).
    enum class TickRate { WhenDue, WhileConnected };
    void fn_vSetTickRate(TickRate rate) { m_eTickRate = rate; }

    std::atomic<bool> m_bStop{false};

private:
    void fn_vAdmitIncoming();

    std::atomic<bool> m_bClosing{false};
    static void fn_vDestroyAll(std::vector<CConnection*>& connections);

    std::atomic<CNetEngine*> m_pEngine;
    CRWLock m_lkActive;
    std::vector<CConnection*> m_vActive;
    CRWLock m_lkPending;
    std::vector<CConnection*> m_vPending;
    // Connected connections waiting to join the active list.
    std::mutex m_mxIncoming;
    std::vector<CConnection*> m_vIncoming;
    std::atomic<bool> m_bHasIncoming{false};
    std::atomic<int> m_nConnections{0};
    std::atomic<TickRate> m_eTickRate{TickRate::WhenDue};
};
