/*
 * Implements the base TCP connection: it opens an outgoing socket or adopts an accepted one, pulls
 * raw bytes into the receive buffer and passes them through the subclass's decode and packet
 * hooks, and drains the send buffer that the encode hook fills. One atomic StateWord is shared
 * with the engine threads. Every path that ends a connection goes through fn_bEnd, which only acts
 * on a Connecting or Connected connection. An outgoing connect starts with fn_bConnect or
 * fn_bConnectTo and is then polled with fn_eCheckConnect until it reports Connected. Read and
 * write steps each work under their own buffer mutex, and fn_bMoveFrom takes both mutexes to hand
 * a live socket to another connection.
 */
#include "CConnection.h"

#include "AprError.h"
#include "CByteBuffer.h"
#include "CConnectionsPool.h"
#include "CMemoryPool.h"
#include "CNetEngine.h"
#include "CPacket.h"
#include "CPlatformFactory.h"
#include "CSocketHolder.h"
#include "CTimeService.h"
#include "Diagnostics.h"
#include "NetBuffers.h"

#include <apr_poll.h>
#include <apr_portable.h>
#include <apr_strings.h>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <utility>

namespace {
// Statuses that mean a non-blocking connect is still under way rather than failed; fn_bConnectTo
// treats them as Connecting.
bool wouldBlock(apr_status_t status) {
    return APR_STATUS_IS_EAGAIN(status) || APR_STATUS_IS_EINPROGRESS(status) || status == EALREADY;
}

// Copies an address text into a fixed field, cutting what does not fit.
void copyAddressText(char* field, const char* text) {
    // strncpy leaves no terminator when the text fills the limit, so the next line writes one in
    // the extra last slot. For example, if REMOTE_ADDR_TEXT_MAX were 15, a 20-character host would
    // keep its first 15 characters. A null text gives an empty field.
    std::strncpy(field, text ? text : "", REMOTE_ADDR_TEXT_MAX);
    field[REMOTE_ADDR_TEXT_MAX] = '\0';
}
} // namespace

// m_pPool serves name resolution in fn_bConnect and the poll descriptor in fn_eCheckConnect. Both
// activity times start now, so idle checks count from construction.
CConnection::CConnection(CConnectionsPool* pool) : m_pOwner(pool) {
    m_pPool = CPlatformFactory::fn_rGet().fn_pCreateMemoryPool();
    int64_t now = fn_nNowMillis();
    m_nLastRecv = now;
    m_nLastSend = now;
}

CConnection::~CConnection() {
    // Also reached by a plain delete of a connection that was never added to a pool.
    // A moved-out connection no longer holds a socket.
    fn_vCloseSocket();
    // The socket is closed above before m_pSocketPool, the pool that holds it, is destroyed; the
    // buffers go back to the shared list.
    fn_vReturnBuffers();
    CPlatformFactory& factory = CPlatformFactory::fn_rGet();
    factory.fn_vDestroy(m_pSocketPool);
    factory.fn_vDestroy(m_pPool);
}

bool CConnection::fn_bEnd(ConnectionEnd reason) {
    // Once the state says Ended, the read round may destroy this connection at any
    // moment: nothing of it is touched after the exchange.
    CNetEngine* engine = m_pOwner ? m_pOwner->fn_pGetEngine() : nullptr;
    // The engine pointer was read above, before the state changes, because after the exchange this
    // object may already be freed.
    StateWord current = m_aState.load();
    // On failure compare_exchange_weak reloads current, whether the failure was spurious or
    // another thread changed the state; the loop tests it again. When two threads end the
    // connection at once, only the first reason is kept and the other call returns false.
    for (;;) {
        if (current.eState != ConnectionState::Connecting &&
            current.eState != ConnectionState::Connected)
            return false;
        if (m_aState.compare_exchange_weak(current, StateWord{ConnectionState::Ended, reason}))
            break;
    }
    // The read round takes ended connections out and runs their close handling.
    if (engine)
        engine->fn_vWakeReader();
    return true;
}

void CConnection::fn_vNoteQueued() {
    // The flag is set before the wake, so the writer that wakes finds it.
    m_bSendQueued = true;
    if (CNetEngine* engine = m_pOwner ? m_pOwner->fn_pGetEngine() : nullptr)
        engine->fn_vWakeWriter();
}

// Default hooks: encoding queues nothing yet reports success, decoding never yields a packet, and
// the other hooks accept everything.
bool CConnection::fn_bEncodePacket(CByteBuffer*, CIntfPacket*) {
    return true;
}
CIntfPacket* CConnection::fn_pDecodePacket(CByteBuffer*) {
    return nullptr;
}
bool CConnection::fn_bOnPacket(CIntfPacket*) {
    return true;
}
bool CConnection::fn_bOnTimer() {
    return true;
}
bool CConnection::fn_bOnConnected() {
    return true;
}
void CConnection::fn_vOnClose() {}

void CConnection::fn_vTakeBuffers() {
    // Any buffers already held are returned first, so a second call does not leak them. Without a
    // global list both pointers stay null, and the read step then ends the connection.
    fn_vReturnBuffers();
    if (g_pConnectionBufferList) {
        m_pRecvBuffer = g_pConnectionBufferList->fn_pGetBuffer();
        m_pSendBuffer = g_pConnectionBufferList->fn_pGetBuffer();
    }
}

void CConnection::fn_vReturnBuffers() {
    if (g_pConnectionBufferList) {
        g_pConnectionBufferList->fn_vPutBuffer(m_pSendBuffer);
        g_pConnectionBufferList->fn_vPutBuffer(m_pRecvBuffer);
    }
    // The pointers are cleared even when no list exists, so nothing is returned twice.
    m_pSendBuffer = nullptr;
    m_pRecvBuffer = nullptr;
}

void CConnection::fn_vShutdownSocket() {
    if (m_pSocket)
        apr_socket_shutdown(m_pSocket, APR_SHUTDOWN_READWRITE);
}

void CConnection::fn_vCloseSocket() {
    if (m_pSocket) {
        // Clearing the pointer makes a later call a no-op, as in the destructor of a moved-out
        // connection.
        apr_socket_close(m_pSocket);
        m_pSocket = nullptr;
    }
}

bool CConnection::fn_bConnect(const char* host, uint16_t port) {
    apr_sockaddr_t* address = nullptr;
    // APR_UNSPEC lets the resolver pick the address family; only the first resolved address is
    // passed on.
    apr_status_t status =
        apr_sockaddr_info_get(&address, host, APR_UNSPEC, port, 0, m_pPool->fn_pGetPool());
    if (status != APR_SUCCESS || !address) {
        fn_vPrintDiag(DIAG_ENGINE, "Failed!\n");
        fn_vPrintDiag(DIAG_ENGINE, "Address resolution failed for : %s\n",
                      fn_sAprErrorText(status).c_str());
        return false;
    }
    // Host texts longer than the field are cut; the resolved address is what connects.
    copyAddressText(m_szRemoteAddr, host);
    m_usRemotePort = port;
    return fn_bConnectTo(address);
}

bool CConnection::fn_bConnectTo(apr_sockaddr_t* address) {
    // Only a connection that was never opened may connect, and a zero port is refused.
    if (fn_eState() != ConnectionState::Unopened || !address || address->port == 0)
        return false;
    // The socket lives in a pool of its own, so that it can move to another
    // connection (fn_bMoveFrom) and outlive this one.
    if (!m_pSocketPool)
        m_pSocketPool = CPlatformFactory::fn_rGet().fn_pCreateMemoryPool();
    CSocketHolder socket;
    if (apr_socket_create(socket.fn_ppReceive(), address->family, SOCK_STREAM, APR_PROTO_TCP,
                          m_pSocketPool->fn_pGetPool()) != APR_SUCCESS) {
        fn_vPrintDiag(DIAG_SOCKET_ERROR, "创建socket出错\n");
        return false;
    }
    // A zero timeout together with non-blocking mode makes apr_socket_connect return at once
    // instead of waiting.
    apr_status_t status = apr_socket_timeout_set(socket.fn_pGet(), 0);
    if (status == APR_SUCCESS)
        status = apr_socket_opt_set(socket.fn_pGet(), APR_SO_NONBLOCK, 1);
    if (status != APR_SUCCESS) {
        fn_vPrintDiag(DIAG_SOCKET_ERROR, "Problem setting timeout: %d\n", status);
        return false;
    }
    bool connectedNow = false;
    status = apr_socket_connect(socket.fn_pGet(), address);
    // A connect can finish immediately; then the connection goes straight to Connected and
    // fn_bOnConnected runs here instead of in fn_eCheckConnect.
    if (status == APR_SUCCESS) {
        connectedNow = true;
    } else if (!wouldBlock(status)) {
        fn_vPrintDiag(DIAG_SOCKET_ERROR, "Could not connect: %s (%d)\n",
                      fn_sAprErrorText(status).c_str(), status);
        return false;
    }
    status = apr_socket_timeout_set(socket.fn_pGet(), 0);
    if (status != APR_SUCCESS) {
        fn_vPrintDiag(DIAG_SOCKET_ERROR, "Problem setting timeout: %d\n", status);
        return false;
    }
    m_pSocket = socket.fn_pRelease();
    // The address is filled in from the socket address only when fn_bConnect did not store the
    // host text already.
    if (m_szRemoteAddr[0] == '\0') {
        char* ip = nullptr;
        if (apr_sockaddr_ip_get(&ip, address) == APR_SUCCESS)
            copyAddressText(m_szRemoteAddr, ip);
        m_usRemotePort = address->port;
    }
    fn_vTakeBuffers();
    m_bOutgoing = true;
    m_nConnectStart = fn_nNowMillis();
    if (connectedNow) {
        // The state is set before the hook runs, because fn_bEnd acts only on a Connecting or
        // Connected connection and must be able to end it if the hook refuses.
        fn_vSetState(ConnectionState::Connected);
        if (!fn_bOnConnected()) {
            fn_bEnd(ConnectionEnd::Local);
            return false;
        }
    } else {
        fn_vSetState(ConnectionState::Connecting);
    }
    // The activity times restart now, so idle time-outs count from the connect.
    int64_t now = fn_nNowMillis();
    m_nLastRecv = now;
    m_nLastSend = now;
    return true;
}

ConnectResult CConnection::fn_eCheckConnect() {
    switch (fn_eState()) {
    case ConnectionState::Connected:
        return ConnectResult::Connected;
    case ConnectionState::Connecting:
        break;
    case ConnectionState::Unopened:
    case ConnectionState::Ended:
    case ConnectionState::MovedOut:
        return ConnectResult::Failed;
    }
    // The connect times out when it runs longer than CONNECT_TIMEOUT_MS. For example, with a limit
    // of 5000, a connect started at 1000 and checked at 6001 ends with Error.
    if (fn_nNowMillis() - m_nConnectStart > CONNECT_TIMEOUT_MS || !m_pSocket) {
        fn_bEnd(ConnectionEnd::Error);
        return ConnectResult::Failed;
    }
    apr_pollfd_t fd = {};
    fd.p = m_pPool->fn_pGetPool();
    fd.desc_type = APR_POLL_SOCKET;
    fd.reqevents = APR_POLLOUT;
    fd.desc.s = m_pSocket;
    apr_int32_t signalled = 0;
    // APR poll timeouts are in microseconds, so this is a near-instant check for writability.
    apr_status_t status = apr_poll(&fd, 1, &signalled, 1);
    if (status != APR_SUCCESS || signalled == 0)
        return ConnectResult::Pending;
    // Writable also signals a connect that failed: ask the socket for its outcome.
    apr_os_sock_t os = -1;
    apr_os_sock_get(&os, m_pSocket);
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(os, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        fn_bEnd(ConnectionEnd::Error);
        return ConnectResult::Failed;
    }
    StateWord connecting{ConnectionState::Connecting, ConnectionEnd::None};
    // This is a compare-exchange and not a store, because another thread may have ended the
    // connection meanwhile; a store would bring it back to Connected.
    if (!m_aState.compare_exchange_strong(
            connecting, StateWord{ConnectionState::Connected, ConnectionEnd::None}))
        return ConnectResult::Failed; // closed meanwhile
    if (!fn_bOnConnected()) {
        fn_bEnd(ConnectionEnd::Local);
        return ConnectResult::Failed;
    }
    return ConnectResult::Connected;
}

bool CConnection::fn_vAcceptFrom(apr_socket_t* socket, CMemoryPool* acceptPool) {
    // The socket and its pool are owned from here on, even if a later step fails, so the
    // destructor still closes them.
    CPlatformFactory::fn_rGet().fn_vDestroy(m_pSocketPool);
    m_pSocket = socket;
    m_pSocketPool = acceptPool;
    apr_sockaddr_t* remote = nullptr;
    char* ip = nullptr;
    apr_status_t status = apr_socket_addr_get(&remote, APR_REMOTE, socket);
    if (status == APR_SUCCESS)
        status = apr_sockaddr_ip_get(&ip, remote);
    if (status != APR_SUCCESS || !ip) {
        fn_vPrintDiag(DIAG_SOCKET_ERROR,
                      "CConnection::fn_vAcceptFrom:Could not apr_getnameinfo: %s \n",
                      fn_sAprErrorText(status).c_str());
        return false;
    }
    copyAddressText(m_szRemoteAddr, ip);
    m_usRemotePort = remote->port;
    fn_vTakeBuffers();
    m_bOutgoing = false;
    m_nConnectStart = fn_nNowMillis();
    fn_vSetState(ConnectionState::Connected);
    status = apr_socket_timeout_set(socket, 0);
    if (status != APR_SUCCESS) {
        fn_vPrintDiag(DIAG_SOCKET_ERROR, "Problem setting timeout: %d\n", status);
        return false;
    }
    return true;
}

// Returns false once the connection has ended or was told to end. A connecting socket has nothing
// to read yet, so that case returns true.
bool CConnection::fn_bOnRead() {
    m_bReadProgress = false;
    if (fn_eState() == ConnectionState::Connecting)
        return true;
    std::unique_lock<std::mutex> lock(m_mxRecv);
    // The state is checked again under the lock, because fn_bMoveFrom hands the socket over while
    // holding this mutex.
    if (!m_pRecvBuffer || !m_pSocket || fn_eState() != ConnectionState::Connected) {
        fn_bEnd(ConnectionEnd::Error);
        return false;
    }
    size_t taken = 0;
    size_t chunk = RECV_CHUNK;
    bool alive = true;
    const size_t maxBuffered = fn_nMaxBuffered();
    for (;;) {
        if (m_pRecvBuffer->fn_nLength() >= maxBuffered)
            break;
        // Leave the rest for the next pass so one busy peer cannot hold the thread
        // or fill memory; the engine runs that pass without pausing.
        if (taken >= RECV_STEP_LIMIT)
            break;
        // Never more than the room left under the connection's bound.
        const size_t want = std::min(chunk, maxBuffered - m_pRecvBuffer->fn_nLength());
        // Room for want bytes is made after the current data, so the receive below can write past
        // the end pointer.
        if (!m_pRecvBuffer->fn_bReserve(want)) {
            fn_vPrintDiag(DIAG_ENGINE,
                          "connection fatal error when having not enough memory to hold the "
                          "comming data!\n");
            fn_bEnd(ConnectionEnd::Error);
            return false;
        }
        uint8_t* end = nullptr;
        m_pRecvBuffer->fn_bGetEndPtr(end);
        apr_size_t length = want;
        apr_status_t status = apr_socket_recv(m_pSocket, reinterpret_cast<char*>(end), &length);
        if (status == APR_SUCCESS && length > 0) {
            // fn_bExtendTo grows the length up to the new end, which takes in the bytes just
            // received.
            m_pRecvBuffer->fn_bExtendTo(end + length);
            m_nLastRecv = fn_nNowMillis();
            taken += length;
            m_bReadProgress = true;
            // The request grows only after a read filled it completely. If RECV_CHUNK were 4096, a
            // full read would raise the next request to 8192, then 16384, and so on up to
            // RECV_CHUNK_MAX.
            if (length == chunk)
                chunk = std::min(chunk * 2, RECV_CHUNK_MAX);
            continue;
        }
        if (APR_STATUS_IS_EAGAIN(status))
            break;
        // The peer closed (APR reports end of stream as APR_EOF with no bytes) or the
        // receive failed. Frames that arrived complete before that are still handled
        // below, so a last message before a close is not lost.
        const bool orderly = APR_STATUS_IS_EOF(status) || (status == APR_SUCCESS && length == 0);
        fn_vShutdownSocket();
        fn_vPrintDiag(DIAG_SOCKET_ERROR, "CConnection::fn_bOnRead: 连接断开\n");
        fn_bEnd(orderly ? ConnectionEnd::PeerClosed : ConnectionEnd::Error);
        alive = false;
        break;
    }
    // Decoding runs even when the socket closed above (alive is false).
    while (CIntfPacket* packet = fn_pDecodePacket(m_pRecvBuffer)) {
        // The handler runs without the mutex so it can send or lock the receive buffer itself;
        // std::mutex is not recursive, and holding it here would deadlock.
        lock.unlock();
        const bool handled = fn_bOnPacket(packet);
        packet->fn_vRelease();
        lock.lock();
        // The buffer may have been handed over while the mutex was released; decoding stops then.
        if (!m_pRecvBuffer) {
            fn_bEnd(ConnectionEnd::Error);
            return false;
        }
        if (!handled) {
            fn_vShutdownSocket();
            fn_bEnd(ConnectionEnd::Local);
            return false;
        }
    }
    return alive;
}

// Sends until everything is out, a status other than success comes back, or no bytes go out;
// exactly the sent bytes are discarded. For example, if 10000 bytes are queued and 6000 go out
// before EAGAIN, 4000 stay at the front, m_bMoreToWrite is true, and the method returns true.
bool CConnection::fn_bOnWrite() {
    m_bMoreToWrite = false;
    m_bWriteProgress = false;
    if (fn_eState() == ConnectionState::Connecting)
        return true;
    std::lock_guard<std::mutex> lock(m_mxSend);
    if (!m_pSocket || fn_eState() != ConnectionState::Connected) {
        fn_bEnd(ConnectionEnd::Error);
        return false;
    }
    if (!m_pSendBuffer || m_pSendBuffer->fn_nLength() == 0)
        return true;
    const char* data = reinterpret_cast<const char*>(m_pSendBuffer->fn_pData());
    size_t total = m_pSendBuffer->fn_nLength();
    size_t sent = 0;
    apr_status_t status = APR_SUCCESS;
    while (sent < total) {
        apr_size_t length = total - sent;
        status = apr_socket_send(m_pSocket, data + sent, &length);
        if (length > 0) {
            sent += length;
            m_nLastSend = fn_nNowMillis();
        }
        if (status != APR_SUCCESS || length == 0)
            break;
    }
    m_pSendBuffer->fn_bDiscard(sent);
    m_bMoreToWrite = m_pSendBuffer->fn_nLength() > 0;
    m_bWriteProgress = sent > 0;
    // EAGAIN only means the socket is full: the rest waits for the next write step.
    if (status != APR_SUCCESS && !APR_STATUS_IS_EAGAIN(status)) {
        fn_vShutdownSocket();
        fn_bEnd(ConnectionEnd::Error);
        fn_vPrintDiag(DIAG_SOCKET_ERROR, "CConnection:Problem sending data: %s (%d) (%s:%d)\n",
                      fn_sAprErrorText(status).c_str(), status, m_szRemoteAddr, m_usRemotePort);
        return false;
    }
    return true;
}

bool CConnection::fn_bSendPacket(CIntfPacket* packet) {
    if (!fn_bIsOpen())
        return false;
    // A null packet queues nothing and counts as success.
    if (!packet)
        return true;
    bool encoded;
    bool over;
    {
        std::lock_guard<std::mutex> lock(m_mxSend);
        if (!m_pSendBuffer)
            return false;
        // Encoding and the limit check share one hold of the mutex, so the check sees the bytes
        // just encoded.
        encoded = fn_bEncodePacket(m_pSendBuffer, packet);
        over = fn_bOverSendLimit();
    }
    // Ending is the last thing done here: an ended connection may be destroyed at once.
    if (over) {
        fn_bEnd(ConnectionEnd::Local);
        return false;
    }
    // The writer is woken even when encoding reported failure.
    fn_vNoteQueued();
    return encoded;
}

bool CConnection::fn_bOverSendLimit() {
    // The bound is exceeded only when the length is strictly above it. For example, with a limit
    // of 1000000, 1000001 queued bytes trigger the clear and the shutdown, while 1000000 do not.
    if (!m_pSendBuffer || m_pSendBuffer->fn_nLength() <= fn_nSendHardLimit())
        return false;
    fn_vPrintDiag(DIAG_SOCKET_ERROR,
                  "CConnection: %zu bytes queued for %s:%d, over the limit of %zu: closing\n",
                  m_pSendBuffer->fn_nLength(), m_szRemoteAddr, m_usRemotePort, fn_nSendHardLimit());
    // The queued bytes will never be sent: give their memory back now.
    m_pSendBuffer->fn_vClear();
    m_pSendBuffer->fn_vReleaseAreaAbove(BUFFER_KEEP_LIMIT);
    fn_vShutdownSocket();
    return true;
}

size_t CConnection::fn_nSendQueued() {
    // The length is read under the send mutex so it never reflects a half-finished encode or write
    // step.
    std::lock_guard<std::mutex> lock(m_mxSend);
    return m_pSendBuffer ? m_pSendBuffer->fn_nLength() : 0;
}

bool CConnection::fn_bMoveFrom(CConnection* pending) {
    // The target must be unopened. The source must be Connected, which the compare-exchange below
    // checks, so a source that is still connecting or already ended is refused.
    if (!pending || pending == this || fn_eState() != ConnectionState::Unopened)
        return false;
    // The source's engine threads may be inside its read or write step: the hand-over
    // happens under both of its buffer locks, and those steps check the state again
    // once they hold the lock.
    std::scoped_lock locks(pending->m_mxRecv, pending->m_mxSend);
    StateWord connected{ConnectionState::Connected, ConnectionEnd::None};
    if (!pending->m_aState.compare_exchange_strong(
            connected, StateWord{ConnectionState::MovedOut, ConnectionEnd::None}))
        return false;
    std::memcpy(m_szRemoteAddr, pending->m_szRemoteAddr, sizeof(m_szRemoteAddr));
    m_usRemotePort = pending->m_usRemotePort;
    m_bOutgoing = pending->m_bOutgoing.load();
    m_nConnectStart = pending->m_nConnectStart.load();
    m_nLastRecv = pending->m_nLastRecv.load();
    m_nLastSend = pending->m_nLastSend.load();
    // The target's own buffers and socket pool are released before it takes the source's, so
    // nothing of the target leaks.
    fn_vReturnBuffers();
    CPlatformFactory::fn_rGet().fn_vDestroy(m_pSocketPool);
    m_pSocket = std::exchange(pending->m_pSocket, nullptr);
    m_pSocketPool = std::exchange(pending->m_pSocketPool, nullptr);
    m_pRecvBuffer = std::exchange(pending->m_pRecvBuffer, nullptr);
    m_pSendBuffer = std::exchange(pending->m_pSendBuffer, nullptr);
    fn_vSetState(ConnectionState::Connected);
    return true;
}

void CConnection::fn_vDestroy() {
    // The hook runs while the object is still intact. After this call the caller must not touch
    // the connection, which must have been created with new.
    fn_vOnClose();
    delete this;
}

void CConnection::fn_vGetLocalAddress(std::string& text, uint16_t& port) {
    apr_sockaddr_t* local = nullptr;
    apr_status_t status =
        m_pSocket ? apr_socket_addr_get(&local, APR_LOCAL, m_pSocket) : APR_ENOTSOCK;
    char* ip = nullptr;
    if (status == APR_SUCCESS)
        status = apr_sockaddr_ip_get(&ip, local);
    // On failure the output arguments are left unchanged.
    if (status != APR_SUCCESS || !ip) {
        fn_vPrintDiag(DIAG_SOCKET_ERROR, "CConnection::fn_vGetLocalAddress()->%d/%s2\n", status,
                      fn_sAprErrorText(status).c_str());
        return;
    }
    text = ip;
    port = local->port;
}

void CConnection::fn_vGetRemoteAddress(std::string& text, uint16_t& port) {
    text = m_szRemoteAddr;
    port = m_usRemotePort;
}

CByteBuffer* CConnection::fn_pLockRecvBuffer() {
    // Returns with the mutex held, even when the buffer is null; every call needs a matching
    // fn_vUnlockRecvBuffer.
    m_mxRecv.lock();
    return m_pRecvBuffer;
}

CByteBuffer* CConnection::fn_pLockSendBuffer() {
    // Returns with the mutex held, even when the buffer is null; every call needs a matching
    // fn_vUnlockSendBuffer.
    m_mxSend.lock();
    return m_pSendBuffer;
}

void CConnection::fn_vUnlockSendBuffer() {
    // The limit is checked while the mutex is still held. Ending and waking happen only after it
    // is released, because an ended connection may be destroyed at once.
    const bool over = fn_bOverSendLimit();
    const bool queued = !over && m_pSendBuffer && m_pSendBuffer->fn_nLength() > 0;
    m_mxSend.unlock();
    if (over)
        fn_bEnd(ConnectionEnd::Local);
    else if (queued)
        fn_vNoteQueued();
}
