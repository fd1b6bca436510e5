/*
 * Holds the stream server's pool and drives its single origin connection from the pool timer:
 * while an origin is set and no connection is marked open, fn_vConnectOrigin opens one unless a
 * retry pause is still running. Callbacks from the origin connection update the connected flag,
 * the retry time, the counters and the run number, which players and GetStats read. m_mxOrigin
 * guards only the origin address.
 */
#include "MMSClientsMgr.h"

#include "CTimeService.h"
#include "LiveLimits.h"
#include "MMSClient.h"
#include "OriginRequests.h"

#include <cstdio>

// Any value outside the enum gives "?".
const char* fn_sOriginStateText(OriginState state) {
    switch (state) {
    case ORIGIN_NONE:
        return "no origin";
    case ORIGIN_CONNECTING:
        return "connecting";
    case ORIGIN_CONNECTED:
        return "connected";
    }
    return "?";
}

MMSClientsMgr::MMSClientsMgr(CNetEngine* engine, MMSEngine* mms)
    : CConnectionsPool(engine), m_pMMS(mms) {
    // Players are fed by the tick.
    fn_vSetTickRate(TickRate::WhileConnected);
}

MMSClientsMgr::~MMSClientsMgr() {
    // The origin connection reports its close to this pool.
    fn_vDestroyConnections();
}

CConnection* MMSClientsMgr::fn_pCreateConnection() {
    return new MMSClient(this, m_bDescribeFirst.load());
}

// The sequence map is reset on every call, even when the origin is unchanged. Only a changed host,
// port or path closes the outgoing connection, and that close clears the connected flag so that a
// later timer pass connects anew.
void MMSClientsMgr::SetOrigin(const std::string& url) {
    {
        std::lock_guard<std::mutex> guard(m_mxOrigin);
        const OriginAddress before = m_cOrigin;
        fn_vApplyOriginUrl(url, m_cOrigin);
        m_cSequenceMap = OriginSequenceMap();
        if (m_cOrigin.sHost == before.sHost && m_cOrigin.usPort == before.usPort &&
            m_cOrigin.sPath == before.sPath)
            return;
    }
    // A connection to another origin (or to none) ends; the next pass opens the new one.
    fn_vForEachConnection([](CConnection* connection) {
        if (connection->fn_bIsOutgoing())
            connection->fn_vClose();
    });
}

OriginAddress MMSClientsMgr::GetOrigin() {
    std::lock_guard<std::mutex> guard(m_mxOrigin);
    return m_cOrigin;
}

// After a connection that brought nothing, the next attempt waits one second; after one that
// delivered, the next pass may reconnect.
void MMSClientsMgr::OnOriginClosed(bool delivered) {
    if (!delivered)
        m_nNextAttemptMs = fn_nNowMillis() + ORIGIN_RETRY_PAUSE_MS;
    m_bOriginConnected = false;
}

void MMSClientsMgr::OnNewOriginRun() {
    ++m_nStreamRun;
    std::printf("the origin restarted with a new stream header: its players start over\n");
}

bool MMSClientsMgr::fn_bOnTimer() {
    if (!m_bOriginConnected.load() && !m_bStop.load())
        fn_vConnectOrigin();
    return CConnectionsPool::fn_bOnTimer();
}

void MMSClientsMgr::fn_vConnectOrigin() {
    const OriginAddress origin = GetOrigin();
    if (!origin.fn_bIsSet() || fn_nNowMillis() < m_nNextAttemptMs.load())
        return;
    auto* client = static_cast<MMSClient*>(fn_pCreateConnection());
    client->SetOriginRequest(origin.sPath, fn_sOriginHostLine(origin.sHost, origin.usPort));
    // Set first: a connect that completes at once may close before this returns.
    m_bOriginConnected = true;
    // A connect that fails to start clears the flag and sets the pause. The client was never added
    // to the pool, so it is deleted here.
    if (!client->fn_bConnect(origin.sHost.c_str(), origin.usPort)) {
        m_bOriginConnected = false;
        m_nNextAttemptMs = fn_nNowMillis() + ORIGIN_RETRY_PAUSE_MS;
        delete client;
        return;
    }
    fn_vAddConnection(client);
    // Toggled only after a connect has started, so a failed attempt is retried with the same
    // opening.
    m_bDescribeFirst = !m_bDescribeFirst.load();
}

LiveStreamStats MMSClientsMgr::GetStats() {
    LiveStreamStats stats;
    // Pending connections still count as connecting even with the flag set, because the flag is
    // raised before the connect completes.
    stats.eOrigin = !GetOrigin().fn_bIsSet()                                  ? ORIGIN_NONE
                    : m_bOriginConnected.load() && fn_nGetPendingCount() == 0 ? ORIGIN_CONNECTED
                                                                              : ORIGIN_CONNECTING;
    stats.nOriginConnections = m_nOriginConnections.load();
    stats.nOriginFrames = m_nOriginFrames.load();
    fn_vForEachConnection([&](CConnection* connection) {
        if (!connection->fn_bIsOutgoing())
            ++stats.nPlayers;
    });
    return stats;
}
