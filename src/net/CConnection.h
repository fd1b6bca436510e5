// Base of every TCP connection of every protocol engine. It owns one non-blocking
// socket and a receive and a send buffer, each under its own mutex. The core gives
// no framing: reads append raw bytes to the receive buffer and ask the subclass to
// cut packets off its front; sends write whatever the subclass encoded.
#pragma once

#include "basicconfig.h"

#include <apr_network_io.h>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CByteBuffer;
class CConnectionsPool;
class CIntfPacket;
class CMemoryPool;

class CConnection {
public:
    explicit CConnection(CConnectionsPool* pool);
    virtual ~CConnection();
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    // Appends the packet's wire bytes to the send buffer (send mutex held).
    [[nodiscard]] virtual bool fn_bEncodePacket(CByteBuffer* sendBuffer, CIntfPacket* packet);
    // Cuts the next complete packet off the receive buffer (receive mutex held); null
    // when none is complete.
    [[nodiscard]] virtual CIntfPacket* fn_pDecodePacket(CByteBuffer* recvBuffer);
    // Handles one received packet (receive mutex not held); false ends the connection
    // (what the peer sent cannot be handled), and nothing after it is decoded.
    [[nodiscard]] virtual bool fn_bOnPacket(CIntfPacket* packet);
    // Periodic tick; false asks the pool to drop the connection.
    [[nodiscard]] virtual bool fn_bOnTimer();
    // Called once when the connection becomes connected; false drops it.
    [[nodiscard]] virtual bool fn_bOnConnected();
    // Called just before the connection is destroyed.
    virtual void fn_vOnClose();

    [[nodiscard]] bool fn_bConnect(const char* host, uint16_t port);
    [[nodiscard]] bool fn_bConnectTo(apr_sockaddr_t* address);
    // 0 still connecting, 1 connected, 2 failed.
    [[nodiscard]] int fn_nCheckConnect();
    [[nodiscard]] bool fn_vAcceptFrom(apr_socket_t* socket, CMemoryPool* acceptPool);
    [[nodiscard]] bool fn_bOnRead();
    [[nodiscard]] bool fn_bOnWrite();
    bool fn_bSendPacket(CIntfPacket* packet);
    [[nodiscard]] bool fn_bMoveFrom(CConnection* pending);
    void fn_vClose() { m_bOpen = false; }
    void fn_vDestroy();

    void fn_vGetLocalAddress(std::string& text, uint16_t& port);
    void fn_vGetRemoteAddress(std::string& text, uint16_t& port);

    CByteBuffer* fn_pLockRecvBuffer();
    void fn_vUnlockRecvBuffer() { m_mxRecv.unlock(); }
    CByteBuffer* fn_pLockSendBuffer();
    void fn_vUnlockSendBuffer() { m_mxSend.unlock(); }

    bool fn_bIsConnected() const { return m_bConnected; }
    bool fn_bIsOutgoing() const { return m_bOutgoing; }
    bool fn_bIsOpen() const { return m_bOpen; }
    // True when the last read step took bytes from the socket.
    bool fn_bReadProgress() const { return m_bReadProgress; }
    // Whether the last write step left bytes waiting, and whether it sent any.
    bool fn_bHasMoreToWrite() const { return m_bMoreToWrite; }
    bool fn_bWriteProgress() const { return m_bWriteProgress; }

    CConnectionsPool* fn_pGetPool() const { return m_pOwner; }
    apr_socket_t* fn_pGetSocket() const { return m_pSocket; }
    int64_t fn_nConnectStartTime() const { return m_nConnectStart; }
    int64_t fn_nLastRecvTime() const { return m_nLastRecv; }
    int64_t fn_nLastSendTime() const { return m_nLastSend; }

protected:
    // Bytes the receive buffer may hold before reads pause and leave the rest in the
    // socket; no limit unless a subclass sets one.
    virtual size_t fn_nMaxBuffered() const { return SIZE_MAX; }

private:
    friend class CConnectionsPool;

    void fn_vTakeBuffers();
    void fn_vReturnBuffers();
    // Ends the socket after an error: the peer sees it closed at once; the descriptor
    // itself is released when the connection is destroyed, after it left the poll sets.
    void fn_vShutdownSocket();
    void fn_vCloseSocket();

    CConnectionsPool* m_pOwner;
    CMemoryPool* m_pPool = nullptr;
    CMemoryPool* m_pAcceptPool = nullptr;
    CByteBuffer* m_pRecvBuffer = nullptr;
    std::mutex m_mxRecv;
    CByteBuffer* m_pSendBuffer = nullptr;
    std::mutex m_mxSend;
    std::atomic<bool> m_bMoved{false};
    // Whether the socket sits in the owning engine's poll sets.
    std::atomic<bool> m_bInPollSets{false};

    apr_sockaddr_t* m_pRemoteAddr = nullptr;
    char m_szRemoteAddr[REMOTE_ADDR_TEXT_MAX + 1] = {};
    uint16_t m_usRemotePort = 0;
    apr_socket_t* m_pSocket = nullptr;
    bool m_bSocketClosed = false;
    std::atomic<bool> m_bOpen{false};
    std::atomic<bool> m_bReadAlive{false};
    std::atomic<bool> m_bWriteAlive{false};
    std::atomic<bool> m_bOutgoing{false};
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bReadProgress{false};
    std::atomic<bool> m_bMoreToWrite{false};
    std::atomic<bool> m_bWriteProgress{false};
    std::atomic<int64_t> m_nConnectStart{0};
    std::atomic<int64_t> m_nLastRecv{0};
    std::atomic<int64_t> m_nLastSend{0};
};
