// Base of every TCP connection of every protocol engine. It owns one non-blocking
// socket and a receive and a send buffer, each under its own mutex. The core gives
// no framing: reads append raw bytes to the receive buffer and ask the subclass to
// cut packets off its front; sends write whatever the subclass encoded.
#pragma once

#include "ConnectionState.h"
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
    // Whether the tick has work that needs the engine's full tick rate now (pacing,
    // a hand-over). Time-outs counted in seconds are served by the slow idle tick, so
    // an idle connection answers false and costs its engine nothing between ticks.
    [[nodiscard]] virtual bool fn_bHasPeriodicWorkDue() { return false; }
    // Called once when the connection becomes connected; false drops it.
    [[nodiscard]] virtual bool fn_bOnConnected();
    // Called just before the connection is destroyed; fn_eEndReason tells why it ended.
    virtual void fn_vOnClose();

    [[nodiscard]] bool fn_bConnect(const char* host, uint16_t port);
    [[nodiscard]] bool fn_bConnectTo(apr_sockaddr_t* address);
    // Whether an outgoing connect completed; a failed one ends the connection.
    [[nodiscard]] ConnectResult fn_eCheckConnect();
    [[nodiscard]] bool fn_vAcceptFrom(apr_socket_t* socket, CMemoryPool* acceptPool);
    [[nodiscard]] bool fn_bOnRead();
    [[nodiscard]] bool fn_bOnWrite();
    // Queues the packet's bytes. False when the connection is not open, the packet
    // could not be encoded, or the queue passed the hard bound, which ends the
    // connection (ConnectionEnd::Local): a peer that stops reading cannot make us
    // hold more than that.
    bool fn_bSendPacket(CIntfPacket* packet);
    // Bytes waiting in the send buffer.
    [[nodiscard]] size_t fn_nSendQueued();
    // Above the high-water mark a protocol stops queueing more for this peer.
    [[nodiscard]] bool fn_bAboveSendHighWater() { return fn_nSendQueued() > fn_nSendHighWater(); }
    size_t fn_nSendHighWater() const { return m_nSendHighWater.load(); }
    void fn_vSetSendHighWater(size_t bytes) { m_nSendHighWater = bytes; }
    size_t fn_nSendHardLimit() const { return m_nSendHardLimit.load(); }
    void fn_vSetSendHardLimit(size_t bytes) { m_nSendHardLimit = bytes; }
    // Takes over an open connection's socket, address and buffers (accepted or
    // outgoing alike); the source is left MovedOut and no longer touches the socket.
    [[nodiscard]] bool fn_bMoveFrom(CConnection* pending);
    // Ends the connection from this side; the pool destroys it on its next pass.
    void fn_vClose() { fn_bEnd(ConnectionEnd::Local); }
    void fn_vDestroy();

    void fn_vGetLocalAddress(std::string& text, uint16_t& port);
    void fn_vGetRemoteAddress(std::string& text, uint16_t& port);

    CByteBuffer* fn_pLockRecvBuffer();
    void fn_vUnlockRecvBuffer() { m_mxRecv.unlock(); }
    CByteBuffer* fn_pLockSendBuffer();
    // Bytes left in the send buffer are written by the engine's next write round.
    void fn_vUnlockSendBuffer();
    // Called by the poll set: the socket is readable, closed or failed.
    void fn_vMarkReadable() { m_bReadReady = true; }

    [[nodiscard]] ConnectionState fn_eState() const { return m_aState.load().eState; }
    // ConnectionEnd::None until the connection ends; then why it did.
    [[nodiscard]] ConnectionEnd fn_eEndReason() const { return m_aState.load().eEnd; }
    bool fn_bIsConnected() const { return fn_eState() == ConnectionState::Connected; }
    bool fn_bIsOutgoing() const { return m_bOutgoing; }
    bool fn_bIsOpen() const { return fn_eState() == ConnectionState::Connected; }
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

    // Both halves of the state change together, so a reader never sees a state
    // without its end reason.
    struct StateWord {
        ConnectionState eState = ConnectionState::Unopened;
        ConnectionEnd eEnd = ConnectionEnd::None;
    };
    // Moves a connecting or connected connection to Ended with this reason; false when
    // it had already ended or was moved (the first reason stays).
    bool fn_bEnd(ConnectionEnd reason);
    void fn_vSetState(ConnectionState state) {
        m_aState.store(StateWord{state, ConnectionEnd::None});
    }
    // Tells the engine's write thread that bytes wait in the send buffer.
    void fn_vNoteQueued();
    // Whether the send buffer passed the hard bound (send mutex held); then it drops the
    // queued bytes and shuts the socket, and the caller ends the connection once it
    // let go of the mutex.
    [[nodiscard]] bool fn_bOverSendLimit();
    void fn_vTakeBuffers();
    void fn_vReturnBuffers();
    // Ends the socket after an error: the peer sees it closed at once; the descriptor
    // itself is released when the connection is destroyed, after it left the poll sets.
    void fn_vShutdownSocket();
    void fn_vCloseSocket();

    CConnectionsPool* m_pOwner;
    CMemoryPool* m_pPool = nullptr;
    // Owns the socket (accepted or created here); it moves with the socket.
    CMemoryPool* m_pSocketPool = nullptr;
    CByteBuffer* m_pRecvBuffer = nullptr;
    std::mutex m_mxRecv;
    CByteBuffer* m_pSendBuffer = nullptr;
    std::mutex m_mxSend;
    // Whether the socket sits in the owning engine's poll sets.
    std::atomic<bool> m_bInPollSets{false};

    char m_szRemoteAddr[REMOTE_ADDR_TEXT_MAX + 1] = {};
    uint16_t m_usRemotePort = 0;
    apr_socket_t* m_pSocket = nullptr;
    std::atomic<StateWord> m_aState{};
    std::atomic<bool> m_bOutgoing{false};
    std::atomic<bool> m_bReadProgress{false};
    std::atomic<bool> m_bMoreToWrite{false};
    std::atomic<bool> m_bWriteProgress{false};
    // The poll set saw the socket readable since the last read step.
    std::atomic<bool> m_bReadReady{false};
    // Bytes were queued since the last write step.
    std::atomic<bool> m_bSendQueued{false};
    std::atomic<size_t> m_nSendHighWater{SEND_HIGH_WATER_DEFAULT};
    std::atomic<size_t> m_nSendHardLimit{SEND_HARD_LIMIT_DEFAULT};
    std::atomic<int64_t> m_nConnectStart{0};
    std::atomic<int64_t> m_nLastRecv{0};
    std::atomic<int64_t> m_nLastSend{0};
};
