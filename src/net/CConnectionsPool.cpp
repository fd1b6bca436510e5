#include "CConnectionsPool.h"

#include "CConnection.h"
#include "CNetEngine.h"
#include "CSocketEvent.h"
#include "Diagnostics.h"

#include <algorithm>

namespace {
// Ended or handed over: the pool takes it out and destroys it.
bool fn_bIsFinished(const CConnection* connection) {
    const ConnectionState state = connection->fn_eState();
    return state == ConnectionState::Ended || state == ConnectionState::MovedOut;
}
} // namespace

CConnectionsPool::CConnectionsPool(CNetEngine* engine) : m_pEngine(engine) {
    if (!engine)
        return;
    // A running engine's threads would call into this pool before the subclass is
    // built: the creator adds it with fn_bAddPool once it is.
    if (engine->fn_bIsRunning()) {
        fn_vPrintDiag(DIAG_ENGINE, "CConnectionsPool: the engine is running; the new pool joins "
                                   "it when fn_bAddPool is called after its construction\n");
        return;
    }
    (void)engine->fn_bAddPool(this);
}

CConnectionsPool::~CConnectionsPool() {
    m_bClosing = true;
    fn_vDestroyConnections();
}

void CConnectionsPool::fn_vLeaveEngine() {
    // Removal also takes the sockets out of the poll set, so the engine pointer is
    // cleared only afterwards.
    if (CNetEngine* engine = m_pEngine.load())
        engine->fn_vRemovePool(this);
    // Also for a pool that was never added but had its passes run by hand.
    fn_vLeaveAllPollSets();
    m_pEngine = nullptr;
}

bool CConnectionsPool::fn_bHasPeriodicWorkDue() {
    if (m_bHasIncoming.load() || fn_bHasConnectsInProgress())
        return true;
    if (m_eTickRate.load() == TickRate::WhileConnected)
        return m_nConnections.load() > 0;
    CReadGuard guard(m_lkActive);
    return std::any_of(m_vActive.begin(), m_vActive.end(), [](CConnection* connection) {
        return connection->fn_bIsOpen() && connection->fn_bHasPeriodicWorkDue();
    });
}

bool CConnectionsPool::fn_bHasConnectsInProgress() {
    return fn_nGetPendingCount() > 0;
}

void CConnectionsPool::fn_vLeaveAllPollSets() {
    CReadGuard guard(m_lkActive);
    for (CConnection* connection : m_vActive)
        fn_vLeavePollSets(connection);
}

void CConnectionsPool::fn_vDestroyConnections() {
    fn_vLeaveEngine();
    std::vector<CConnection*> all;
    {
        std::lock_guard<std::mutex> guard(m_mxIncoming);
        all.swap(m_vIncoming);
        m_bHasIncoming = false;
    }
    {
        CWriteGuard guard(m_lkActive);
        for (CConnection* connection : m_vActive)
            fn_vLeavePollSets(connection);
        all.insert(all.end(), m_vActive.begin(), m_vActive.end());
        m_vActive.clear();
    }
    {
        CWriteGuard guard(m_lkPending);
        all.insert(all.end(), m_vPending.begin(), m_vPending.end());
        m_vPending.clear();
    }
    m_nConnections = 0;
    fn_vDestroyAll(all);
}

void CConnectionsPool::fn_vDestroyAll(std::vector<CConnection*>& connections) {
    for (CConnection* connection : connections)
        connection->fn_vDestroy();
    connections.clear();
}

void CConnectionsPool::fn_vLeavePollSets(CConnection* connection) {
    CNetEngine* engine = m_pEngine.load();
    if (!engine || !connection->m_bInPollSets.exchange(false))
        return;
    engine->fn_rReadSet().fn_vRemovePollConn(connection);
}

void CConnectionsPool::fn_vAddConnection(CConnection* connection) {
    if (!connection)
        return;
    if (connection->fn_bIsConnected()) {
        std::lock_guard<std::mutex> guard(m_mxIncoming);
        m_vIncoming.push_back(connection);
        ++m_nConnections;
        m_bHasIncoming = true;
    } else {
        CWriteGuard guard(m_lkPending);
        m_vPending.push_back(connection);
    }
    // The read round admits it; the write round checks a connect in progress.
    if (CNetEngine* engine = m_pEngine.load()) {
        engine->fn_vWakeReader();
        engine->fn_vWakeWriter();
    }
}

int CConnectionsPool::fn_nGetPendingCount() {
    CReadGuard guard(m_lkPending);
    return static_cast<int>(m_vPending.size());
}

// Moves connected connections into the active list and both poll sets. A socket the
// poll sets refuse (a full set) is closed and dropped; the engine goes on.
void CConnectionsPool::fn_vAdmitIncoming() {
    if (!m_bHasIncoming.load())
        return;
    std::vector<CConnection*> incoming;
    {
        std::lock_guard<std::mutex> guard(m_mxIncoming);
        incoming.swap(m_vIncoming);
        m_bHasIncoming = false;
    }
    std::vector<CConnection*> refused;
    {
        CWriteGuard guard(m_lkActive);
        CNetEngine* engine = m_pEngine.load();
        for (CConnection* connection : incoming) {
            if (engine && !engine->fn_rReadSet().fn_bAddPollConn(connection)) {
                refused.push_back(connection);
                continue;
            }
            connection->m_bInPollSets = engine != nullptr;
            // Bytes may already wait in its buffers (a connection taken over from the
            // listener): the first read and write steps run without waiting for the
            // socket.
            connection->m_bReadReady = true;
            connection->m_bSendQueued = true;
            m_vActive.push_back(connection);
        }
    }
    size_t dropped = refused.size();
    fn_vDestroyAll(refused);
    m_nConnections -= static_cast<int>(dropped);
}

bool CConnectionsPool::fn_bOnReadPass() {
    fn_vAdmitIncoming();
    int dead = 0;
    bool progress = false;
    CNetEngine* engine = m_pEngine.load();
    const bool polled = engine && engine->fn_bIsPolling();
    {
        CReadGuard guard(m_lkActive);
        for (CConnection* connection : m_vActive) {
            // Only sockets the poll set reported are read (a connection outside the
            // poll set, or a pass run by hand without a polling engine, reads every
            // connection). A step that fails has recorded why the connection ended.
            const bool ready = !polled || !connection->m_bInPollSets.load() ||
                               connection->m_bReadReady.exchange(false);
            if (ready && connection->fn_bIsOpen() && connection->fn_bOnRead() &&
                connection->fn_bReadProgress())
                progress = true;
            if (fn_bIsFinished(connection))
                ++dead;
        }
    }
    if (dead == 0)
        return progress;
    std::vector<CConnection*> removed;
    {
        CWriteGuard guard(m_lkActive);
        auto keep = std::stable_partition(m_vActive.begin(), m_vActive.end(),
                                          [](CConnection* c) { return !fn_bIsFinished(c); });
        removed.assign(keep, m_vActive.end());
        m_vActive.erase(keep, m_vActive.end());
        for (CConnection* connection : removed)
            fn_vLeavePollSets(connection);
    }
    // Counted out only once their close handling ran.
    size_t gone = removed.size();
    fn_vDestroyAll(removed);
    m_nConnections -= static_cast<int>(gone);
    return progress;
}

CConnectionsPool::WriteState CConnectionsPool::fn_eOnWritePass() {
    fn_vAdmitIncoming();
    // Only this pass takes connections out of the pending list, so the connect checks
    // (which call into the engine) run on a copy, outside the lock.
    std::vector<CConnection*> pending;
    {
        CReadGuard guard(m_lkPending);
        pending = m_vPending;
    }
    std::vector<CConnection*> decided;
    std::vector<CConnection*> failed;
    for (CConnection* connection : pending) {
        const ConnectResult result = connection->fn_eCheckConnect();
        if (result == ConnectResult::Pending)
            continue;
        decided.push_back(connection);
        if (result == ConnectResult::Failed)
            failed.push_back(connection);
    }
    if (!decided.empty()) {
        CWriteGuard guard(m_lkPending);
        std::erase_if(m_vPending, [&](CConnection* c) {
            return std::find(decided.begin(), decided.end(), c) != decided.end();
        });
    }
    for (CConnection* connection : decided) {
        if (connection->fn_bIsConnected() &&
            std::find(failed.begin(), failed.end(), connection) == failed.end())
            fn_vAddConnection(connection);
    }
    fn_vDestroyAll(failed);
    WriteState state = WRITE_IDLE;
    CReadGuard guard(m_lkActive);
    for (CConnection* connection : m_vActive) {
        const bool waiting =
            connection->m_bSendQueued.exchange(false) || connection->fn_bHasMoreToWrite();
        if (!waiting || !connection->fn_bIsOpen() || !connection->fn_bOnWrite())
            continue;
        if (connection->fn_bHasMoreToWrite())
            state =
                std::max(state, connection->fn_bWriteProgress() ? WRITE_FLOWING : WRITE_BLOCKED);
    }
    return state;
}

bool CConnectionsPool::fn_bOnTimer() {
    fn_vAdmitIncoming();
    CReadGuard guard(m_lkActive);
    for (CConnection* connection : m_vActive) {
        if (connection->fn_bIsOpen() && !connection->fn_bOnTimer())
            connection->fn_bEnd(ConnectionEnd::Local);
    }
    return true;
}
