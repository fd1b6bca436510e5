#include "CConnectionsPool.h"

#include "CConnection.h"
#include "CNetEngine.h"
#include "CSocketEvent.h"

#include <algorithm>

CConnectionsPool::CConnectionsPool(CNetEngine* engine) : m_pEngine(engine) {
    if (engine)
        engine->fn_bAddPool(this);
}

CConnectionsPool::~CConnectionsPool() {
    m_bClosing = true;
    fn_vDestroyConnections();
    if (CNetEngine* engine = m_pEngine.load())
        engine->fn_vRemovePool(this);
}

void CConnectionsPool::fn_vDestroyConnections() {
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
    engine->fn_rWriteSet().fn_vRemovePollConn(connection);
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
            if (engine) {
                if (!engine->fn_rReadSet().fn_bAddPollConn(connection)) {
                    refused.push_back(connection);
                    continue;
                }
                if (!engine->fn_rWriteSet().fn_bAddPollConnWrite(connection)) {
                    engine->fn_rReadSet().fn_vRemovePollConn(connection);
                    refused.push_back(connection);
                    continue;
                }
            }
            connection->m_bInPollSets = engine != nullptr;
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
    {
        CReadGuard guard(m_lkActive);
        for (CConnection* connection : m_vActive) {
            if (connection->m_bReadAlive) {
                if (!connection->m_bWriteAlive || !connection->fn_bOnRead())
                    connection->m_bReadAlive = false;
                else if (connection->fn_bReadProgress())
                    progress = true;
            }
            if (!connection->m_bReadAlive)
                ++dead;
        }
    }
    if (dead == 0)
        return progress;
    std::vector<CConnection*> removed;
    {
        CWriteGuard guard(m_lkActive);
        auto keep = std::stable_partition(m_vActive.begin(), m_vActive.end(), [](CConnection* c) {
            return c->m_bReadAlive || c->m_bWriteAlive;
        });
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
        int state = connection->fn_nCheckConnect();
        if (state == 0)
            continue;
        decided.push_back(connection);
        if (state == 2)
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
        if (!connection->m_bWriteAlive)
            continue;
        if (!connection->m_bReadAlive || !connection->fn_bOnWrite())
            connection->m_bWriteAlive = false;
        else if (connection->fn_bHasMoreToWrite())
            state =
                std::max(state, connection->fn_bWriteProgress() ? WRITE_FLOWING : WRITE_BLOCKED);
    }
    return state;
}

bool CConnectionsPool::fn_bOnTimer() {
    fn_vAdmitIncoming();
    CReadGuard guard(m_lkActive);
    for (CConnection* connection : m_vActive) {
        if (!connection->m_bReadAlive)
            continue;
        if (!connection->m_bWriteAlive || !connection->fn_bOnTimer())
            connection->m_bReadAlive = false;
    }
    return true;
}
