#include "CConnection.h"

#include "AprError.h"
#include "CByteBuffer.h"
#include "CConnectionsPool.h"
#include "CMemoryPool.h"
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

namespace {
bool wouldBlock(apr_status_t status) {
    return APR_STATUS_IS_EAGAIN(status) || APR_STATUS_IS_EINPROGRESS(status) || status == EALREADY;
}

// Copies an address text into a fixed field, cutting what does not fit.
void copyAddressText(char* field, const char* text) {
    std::strncpy(field, text ? text : "", REMOTE_ADDR_TEXT_MAX);
    field[REMOTE_ADDR_TEXT_MAX] = '\0';
}
} // namespace

CConnection::CConnection(CConnectionsPool* pool) : m_pOwner(pool) {
    m_pPool = CPlatformFactory::fn_rGet().fn_pCreateMemoryPool();
    int64_t now = fn_nNowMillis();
    m_nLastRecv = now;
    m_nLastSend = now;
}

CConnection::~CConnection() {
    // Also reached by a plain delete of a connection that was never added to a pool.
    if (!m_bMoved)
        fn_vCloseSocket();
    fn_vReturnBuffers();
    CPlatformFactory& factory = CPlatformFactory::fn_rGet();
    factory.fn_vDestroy(m_pAcceptPool);
    factory.fn_vDestroy(m_pPool);
}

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
    m_pSendBuffer = nullptr;
    m_pRecvBuffer = nullptr;
}

void CConnection::fn_vShutdownSocket() {
    if (m_pSocket && !m_bSocketClosed)
        apr_socket_shutdown(m_pSocket, APR_SHUTDOWN_READWRITE);
}

void CConnection::fn_vCloseSocket() {
    if (m_pSocket && !m_bSocketClosed) {
        apr_socket_close(m_pSocket);
        m_bSocketClosed = true;
    }
}

bool CConnection::fn_bConnect(const char* host, uint16_t port) {
    apr_sockaddr_t* address = nullptr;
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
    if (m_bOpen || !address || address->port == 0)
        return false;
    CSocketHolder socket;
    if (apr_socket_create(socket.fn_ppReceive(), address->family, SOCK_STREAM, APR_PROTO_TCP,
                          m_pPool->fn_pGetPool()) != APR_SUCCESS) {
        fn_vPrintDiag(DIAG_SOCKET_ERROR, "创建socket出错\n");
        return false;
    }
    apr_status_t status = apr_socket_timeout_set(socket.fn_pGet(), 0);
    if (status == APR_SUCCESS)
        status = apr_socket_opt_set(socket.fn_pGet(), APR_SO_NONBLOCK, 1);
    if (status != APR_SUCCESS) {
        fn_vPrintDiag(DIAG_SOCKET_ERROR, "Problem setting timeout: %d\n", status);
        return false;
    }
    bool connectedNow = false;
    status = apr_socket_connect(socket.fn_pGet(), address);
    if (status == APR_SUCCESS) {
        connectedNow = true;
    } else if (!wouldBlock(status)) {
        fn_vPrintDiag(DIAG_SOCKET_ERROR, "Could not connect: %s (%d)\n",
                      fn_sAprErrorText(status).c_str(), status);
        m_bOpen = false;
        return false;
    }
    status = apr_socket_timeout_set(socket.fn_pGet(), 0);
    if (status != APR_SUCCESS) {
        fn_vPrintDiag(DIAG_SOCKET_ERROR, "Problem setting timeout: %d\n", status);
        return false;
    }
    m_pSocket = socket.fn_pRelease();
    m_bSocketClosed = false;
    m_pRemoteAddr = address;
    if (m_szRemoteAddr[0] == '\0') {
        char* ip = nullptr;
        if (apr_sockaddr_ip_get(&ip, address) == APR_SUCCESS)
            copyAddressText(m_szRemoteAddr, ip);
        m_usRemotePort = address->port;
    }
    fn_vTakeBuffers();
    m_bOutgoing = true;
    m_nConnectStart = fn_nNowMillis();
    m_bReadAlive = true;
    m_bWriteAlive = true;
    if (connectedNow) {
        m_bConnected = true;
        m_bOpen = true;
        if (!fn_bOnConnected())
            return false;
    } else {
        m_bOpen = false;
    }
    int64_t now = fn_nNowMillis();
    m_nLastRecv = now;
    m_nLastSend = now;
    return true;
}

int CConnection::fn_nCheckConnect() {
    if (m_bConnected)
        return 1;
    if (fn_nNowMillis() - m_nConnectStart > CONNECT_TIMEOUT_MS)
        return 2;
    if (!m_pSocket || m_bSocketClosed)
        return 2;
    apr_pollfd_t fd = {};
    fd.p = m_pPool->fn_pGetPool();
    fd.desc_type = APR_POLL_SOCKET;
    fd.reqevents = APR_POLLOUT;
    fd.desc.s = m_pSocket;
    apr_int32_t signalled = 0;
    apr_status_t status = apr_poll(&fd, 1, &signalled, 1);
    if (status != APR_SUCCESS || signalled == 0)
        return 0;
    // Writable also signals a connect that failed: ask the socket for its outcome.
    apr_os_sock_t os = -1;
    apr_os_sock_get(&os, m_pSocket);
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(os, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return 2;
    m_bConnected = true;
    m_bOpen = true;
    return fn_bOnConnected() ? 1 : 2;
}

bool CConnection::fn_vAcceptFrom(apr_socket_t* socket, CMemoryPool* acceptPool) {
    m_pSocket = socket;
    m_bSocketClosed = false;
    m_pAcceptPool = acceptPool;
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
    m_pRemoteAddr = remote;
    copyAddressText(m_szRemoteAddr, ip);
    m_usRemotePort = remote->port;
    fn_vTakeBuffers();
    m_bOutgoing = false;
    m_bConnected = true;
    m_nConnectStart = fn_nNowMillis();
    m_bReadAlive = true;
    m_bWriteAlive = true;
    m_bOpen = true;
    status = apr_socket_timeout_set(socket, 0);
    if (status != APR_SUCCESS) {
        fn_vPrintDiag(DIAG_SOCKET_ERROR, "Problem setting timeout: %d\n", status);
        return false;
    }
    return true;
}

bool CConnection::fn_bOnRead() {
    m_bReadProgress = false;
    if (m_bOpen && !m_bConnected)
        return true;
    if (!m_bOpen && m_bConnected)
        return false;
    std::unique_lock<std::mutex> lock(m_mxRecv);
    if (!m_pRecvBuffer || !m_bOpen)
        return false;
    size_t taken = 0;
    bool alive = true;
    const size_t maxBuffered = fn_nMaxBuffered();
    for (;;) {
        if (m_pRecvBuffer->fn_nLength() >= maxBuffered)
            break;
        // Leave the rest for the next pass so one busy peer cannot hold the thread
        // or fill memory; the engine runs that pass without pausing.
        if (taken >= RECV_STEP_LIMIT)
            break;
        if (!m_pRecvBuffer->fn_bReserve(RECV_CHUNK)) {
            fn_vPrintDiag(DIAG_ENGINE,
                          "connection fatal error when having not enough memory to hold the "
                          "comming data!\n");
            m_bOpen = false;
            return false;
        }
        uint8_t* end = nullptr;
        m_pRecvBuffer->fn_bGetEndPtr(end);
        apr_size_t length = RECV_CHUNK;
        apr_status_t status = apr_socket_recv(m_pSocket, reinterpret_cast<char*>(end), &length);
        if (status == APR_SUCCESS && length > 0) {
            m_pRecvBuffer->fn_bExtendTo(end + length);
            m_nLastRecv = fn_nNowMillis();
            taken += length;
            m_bReadProgress = true;
            continue;
        }
        if ((status == APR_SUCCESS && length == 0) || APR_STATUS_IS_EAGAIN(status))
            break;
        // The peer closed or the receive failed. Frames that arrived complete before
        // that are still handled below, so a last message before a close is not lost.
        fn_vShutdownSocket();
        fn_vPrintDiag(DIAG_SOCKET_ERROR, "CConnection::fn_bOnRead: 连接断开\n");
        m_bOpen = false;
        alive = false;
        break;
    }
    while (CIntfPacket* packet = fn_pDecodePacket(m_pRecvBuffer)) {
        lock.unlock();
        const bool handled = fn_bOnPacket(packet);
        packet->fn_vRelease();
        lock.lock();
        if (!m_pRecvBuffer)
            return false;
        if (!handled) {
            fn_vShutdownSocket();
            m_bOpen = false;
            return false;
        }
    }
    return alive;
}

bool CConnection::fn_bOnWrite() {
    m_bMoreToWrite = false;
    m_bWriteProgress = false;
    if (m_bOpen && !m_bConnected)
        return true;
    if (!m_bOpen && m_bConnected)
        return false;
    std::lock_guard<std::mutex> lock(m_mxSend);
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
    if (status != APR_SUCCESS && !APR_STATUS_IS_EAGAIN(status)) {
        fn_vShutdownSocket();
        fn_vPrintDiag(DIAG_SOCKET_ERROR, "CConnection:Problem sending data: %s (%d) (%s:%d)\n",
                      fn_sAprErrorText(status).c_str(), status, m_szRemoteAddr, m_usRemotePort);
        return false;
    }
    return true;
}

bool CConnection::fn_bSendPacket(CIntfPacket* packet) {
    if (!m_bOpen)
        return false;
    if (!packet)
        return true;
    std::lock_guard<std::mutex> lock(m_mxSend);
    if (!m_pSendBuffer)
        return false;
    return fn_bEncodePacket(m_pSendBuffer, packet);
}

bool CConnection::fn_bMoveFrom(CConnection* pending) {
    if (!pending || pending == this || m_bOpen || !pending->m_bOpen)
        return false;
    m_pRemoteAddr = pending->m_pRemoteAddr;
    std::memcpy(m_szRemoteAddr, pending->m_szRemoteAddr, sizeof(m_szRemoteAddr));
    m_usRemotePort = pending->m_usRemotePort;
    m_pSocket = pending->m_pSocket;
    m_bSocketClosed = pending->m_bSocketClosed;
    m_bOpen = pending->m_bOpen.load();
    m_bReadAlive = pending->m_bReadAlive.load();
    m_bWriteAlive = pending->m_bWriteAlive.load();
    m_bOutgoing = pending->m_bOutgoing.load();
    m_bConnected = pending->m_bConnected.load();
    m_nConnectStart = pending->m_nConnectStart.load();
    m_nLastRecv = pending->m_nLastRecv.load();
    m_nLastSend = pending->m_nLastSend.load();
    // A pending connection is always read and written alive when it is taken.
    m_bReadAlive = true;
    m_bWriteAlive = true;
    fn_vReturnBuffers();
    CPlatformFactory::fn_rGet().fn_vDestroy(m_pAcceptPool);
    m_pAcceptPool = pending->m_pAcceptPool;
    m_pRecvBuffer = pending->m_pRecvBuffer;
    m_pSendBuffer = pending->m_pSendBuffer;
    pending->m_bOpen = false;
    pending->m_pAcceptPool = nullptr;
    pending->m_pRecvBuffer = nullptr;
    pending->m_pSendBuffer = nullptr;
    pending->m_bMoved = true;
    return true;
}

void CConnection::fn_vDestroy() {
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
    m_mxRecv.lock();
    return m_pRecvBuffer;
}

CByteBuffer* CConnection::fn_pLockSendBuffer() {
    m_mxSend.lock();
    return m_pSendBuffer;
}
