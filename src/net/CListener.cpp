/*
 * Owns a TCP listening socket, its own socket engine and a pool of pending connections. Each pool
 * tick first accepts every waiting socket, wrapping each in a CPendingConnection with its own
 * memory pool, and then runs every pending connection's tick, which offers it to the registered
 * protocols in registration order. A connection no protocol takes is kept until it is too old,
 * fills its buffer or starts with bytes no protocol may claim.
 */
#include "CListener.h"

#include "AprError.h"
#include "CBufferGuard.h"
#include "CByteBuffer.h"
#include "CMemoryPool.h"
#include "CPlatformFactory.h"
#include "CProtocol.h"
#include "CSocketHolder.h"
#include "CTimeService.h"
#include "Diagnostics.h"
#include "basicconfig.h"

#include <algorithm>
#include <apr_strings.h>
#include <cstring>
#include <unistd.h>

namespace {
void printStatus(const char* what, apr_status_t status) {
    fn_vPrintDiag(DIAG_SOCKET_ERROR, "%s->%d/%s\n", what, status, fn_sAprErrorText(status).c_str());
}
} // namespace

// Returning false makes the pool's tick call fn_bEnd(ConnectionEnd::Local) on the connection, both
// after a protocol took it and when it is given up; true keeps it buffering until the next tick.
bool CPendingConnection::fn_bOnTimer() {
    if (m_pListener->fn_bOfferToProtocols(this))
        return false;
    // Not recognised: give up on it once it is too old or has filled its buffer.
    if (fn_nNowMillis() - fn_nConnectStartTime() > PENDING_IDLE_LIMIT_MS)
        return false;
    // The engines are asked about a copy of the first bytes: they are asked under the
    // listener's lock, which must not be taken while a receive buffer is locked.
    uint8_t opening[PENDING_OPENING_LOOK];
    size_t length = 0;
    bool full = false;
    {
        CRecvBufferGuard guard(*this);
        const CByteBuffer* buffer = guard.fn_pBuffer();
        full = buffer && buffer->fn_nLength() >= PENDING_BUFFER_LIMIT;
        // At most sizeof(opening) bytes are copied: with 10 bytes buffered all 10 go in, with more
        // only the first PENDING_OPENING_LOOK.
        if (buffer && buffer->fn_nLength() > 0) {
            length = std::min(buffer->fn_nLength(), sizeof(opening));
            std::memcpy(opening, buffer->fn_pData(), length);
        }
    }
    // Bytes no engine will ever take: drop the connection now.
    const bool unclaimable = length > 0 && !m_pListener->fn_bSomeMayClaim(opening, length);
    // An empty buffer never counts as unclaimable, so a connection that has sent nothing waits
    // until the age limit.
    return !full && !unclaimable;
}

bool CListenerPool::fn_bOnTimer() {
    // The accept queue is drained first, so the base tick can admit the connected ones that
    // fn_vAddConnection queued and run their ticks in the same pass.
    while (m_pListener->fn_bAcceptOne()) {
    }
    return CConnectionsPool::fn_bOnTimer();
}

CConnection* CListenerPool::fn_pCreateConnection() {
    return new CPendingConnection(this, m_pListener);
}

// If the new engine is not running yet, the pool's base constructor adds the pool to it; otherwise
// nothing here adds it.
CListener::CListener() {
    CPlatformFactory& factory = CPlatformFactory::fn_rGet();
    m_pMemoryPool = factory.fn_pCreateMemoryPool();
    m_pEngine = new CNetEngine();
    m_pPool = new CListenerPool(m_pEngine, this);
}

CListener::~CListener() {
    // Monitor and engine stop before anything is deleted, and the listening socket is closed only
    // after the pool, whose ticks accept from it, is gone.
    fn_vStop();
    delete m_pEngine;
    delete m_pPool;
    if (m_pSocket)
        apr_socket_close(m_pSocket);
    CPlatformFactory::fn_rGet().fn_vDestroy(m_pMemoryPool);
}

void CListener::fn_vSetLocalAddress(const std::string& address) {
    m_sLocalAddress = address;
}

bool CListener::fn_bOpen(uint16_t port) {
    apr_pool_t* pool = m_pMemoryPool->fn_pGetPool();
    CSocketHolder socket;
    // The holder keeps the socket until fn_pRelease hands it to m_pSocket; every early return
    // leaves m_pSocket and m_usPort unchanged.
    apr_status_t status =
        apr_socket_create(socket.fn_ppReceive(), APR_INET, SOCK_STREAM, APR_PROTO_TCP, pool);
    if (status != APR_SUCCESS) {
        printStatus("apr_socket_create()", status);
        return false;
    }
    status = apr_socket_opt_set(socket.fn_pGet(), APR_SO_REUSEADDR, 1);
    // Non-blocking matters: each tick calls fn_bAcceptOne in a loop and relies on accept failing
    // once no socket waits.
    if (status == APR_SUCCESS)
        status = apr_socket_opt_set(socket.fn_pGet(), APR_SO_NONBLOCK, 1);
    if (status != APR_SUCCESS) {
        printStatus("apr_socket_opt_set()", status);
        return false;
    }
    apr_sockaddr_t* address = nullptr;
    status = apr_sockaddr_info_get(&address, nullptr, APR_INET, port, 0, pool);
    if (status != APR_SUCCESS) {
        printStatus("apr_sockaddr_info_get()", status);
        return false;
    }
    status = apr_socket_bind(socket.fn_pGet(), address);
    if (status != APR_SUCCESS) {
        printStatus("apr_socket_bind()", status);
        return false;
    }
    status = apr_socket_listen(socket.fn_pGet(), LISTEN_BACKLOG);
    if (status != APR_SUCCESS) {
        printStatus("apr_socket_listen()", status);
        return false;
    }
    if (port == 0) {
        // An ephemeral port was asked for: report the one the system chose.
        apr_sockaddr_t* local = nullptr;
        // If this lookup fails, port stays 0 and 0 is recorded.
        if (apr_socket_addr_get(&local, APR_LOCAL, socket.fn_pGet()) == APR_SUCCESS)
            port = local->port;
    }
    m_pSocket = socket.fn_pRelease();
    m_usPort = port;
    return true;
}

// A set or earlier resolved address is returned as is; otherwise the host name is resolved and the
// IP of the first result is cached. On failure the port is still written but address is left
// untouched.
void CListener::fn_vGetLocalAddress(std::string& address, uint16_t& port) {
    port = m_usPort;
    if (!m_sLocalAddress.empty()) {
        address = m_sLocalAddress;
        return;
    }
    char host[33] = {};
    apr_sockaddr_t* resolved = nullptr;
    char* ip = nullptr;
    apr_status_t status = APR_EGENERAL;
    // One byte less than the zero-filled buffer is passed, so the name stays terminated even when
    // truncated.
    if (gethostname(host, sizeof(host) - 1) == 0)
        status = apr_sockaddr_info_get(&resolved, host, APR_UNSPEC, m_usPort, 0,
                                       m_pMemoryPool->fn_pGetPool());
    if (status == APR_SUCCESS)
        status = apr_sockaddr_ip_get(&ip, resolved);
    if (status != APR_SUCCESS || !ip) {
        fn_vPrintDiag(DIAG_SOCKET_ERROR,
                      "CListener::fn_vGetLocalAddress:Could not apr_getnameinfo: %s \n",
                      fn_sAprErrorText(status).c_str());
        return;
    }
    m_sLocalAddress = ip;
    address = m_sLocalAddress;
}

bool CListener::fn_bStart() {
    // The monitor is started only if the engine started.
    return m_pEngine->fn_vStartEngine() && m_pEngine->fn_vStartMonitor();
}

void CListener::fn_vStop() {
    m_pEngine->fn_vStopMonitor();
    m_pEngine->fn_vStopEngine();
}

void CListener::fn_vRegisterProtocol(CProtocol* engine) {
    if (!engine)
        return;
    {
        std::lock_guard<std::mutex> guard(m_mxProtocols);
        m_vProtocols.push_back(engine);
    }
    std::string address;
    uint16_t port = 0;
    fn_vGetLocalAddress(address, port);
    engine->fn_vSetLocalAddress(address, port);
}

void CListener::fn_vUnregisterProtocol(CProtocol* engine) {
    std::lock_guard<std::mutex> guard(m_mxProtocols);
    std::erase(m_vProtocols, engine);
}

bool CListener::fn_bOfferToProtocols(CConnection* pending) {
    // This runs under m_mxProtocols, so a protocol's fn_bOfferConnection must not register or
    // unregister protocols on this listener.
    std::lock_guard<std::mutex> guard(m_mxProtocols);
    for (CProtocol* engine : m_vProtocols) {
        if (engine->fn_bOfferConnection(pending))
            return true;
    }
    return false;
}

bool CListener::fn_bSomeMayClaim(const uint8_t* opening, size_t length) {
    std::lock_guard<std::mutex> guard(m_mxProtocols);
    return std::any_of(m_vProtocols.begin(), m_vProtocols.end(),
                       [&](CProtocol* engine) { return engine->fn_bMayClaim(opening, length); });
}

bool CListener::fn_bAcceptOne() {
    if (!m_pSocket)
        return false;
    CPlatformFactory& factory = CPlatformFactory::fn_rGet();
    CMemoryPool* pool = factory.fn_pCreateMemoryPool();
    apr_socket_t* accepted = nullptr;
    // Each accepted socket gets its own memory pool, destroyed here when nothing was accepted;
    // false ends the tick's accept loop.
    if (apr_socket_accept(&accepted, m_pSocket, pool->fn_pGetPool()) != APR_SUCCESS) {
        factory.fn_vDestroy(pool);
        return false;
    }
    CConnection* pending = m_pPool->fn_pCreateConnection();
    // A socket that cannot be adopted is closed at once (with its memory pool).
    if (pending->fn_vAcceptFrom(accepted, pool))
        m_pPool->fn_vAddConnection(pending);
    else
        pending->fn_vDestroy();
    return true;
}
