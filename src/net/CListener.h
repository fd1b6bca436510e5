// The process's shared listening socket. Accepted connections wait as pending
// connections that only buffer their first bytes; on every timer tick each is
// offered to the registered protocol engines in registration order, and the first
// engine that recognises the bytes takes the socket and the buffers over.
#pragma once

#include "CConnection.h"
#include "CConnectionsPool.h"
#include "CNetEngine.h"

#include <apr_network_io.h>
#include <mutex>
#include <string>
#include <vector>

class CListener;
class CMemoryPool;
class CProtocol;

// An accepted connection that no engine has taken yet. It parses nothing and buffers
// at most 64 KiB; one that no engine takes within 30 s, or with 64 KiB buffered, is
// dropped.
class CPendingConnection : public CConnection {
public:
    CPendingConnection(CConnectionsPool* pool, CListener* listener)
        : CConnection(pool), m_pListener(listener) {}
    bool fn_bOnTimer() override;
    // Its tick offers it to the engines: a hand-over should not wait for a slow tick.
    bool fn_bHasPeriodicWorkDue() override { return true; }

protected:
    size_t fn_nMaxBuffered() const override { return PENDING_BUFFER_LIMIT; }

private:
    CListener* m_pListener;
};

class CListenerPool : public CConnectionsPool {
public:
    CListenerPool(CNetEngine* engine, CListener* listener)
        : CConnectionsPool(engine), m_pListener(listener) {}
    // Its tick calls into the listener: no engine thread may run it once this starts.
    ~CListenerPool() override { fn_vLeaveEngine(); }
    bool fn_bOnTimer() override;
    CConnection* fn_pCreateConnection() override;

private:
    CListener* m_pListener;
};

class CListener {
public:
    CListener();
    ~CListener();
    CListener(const CListener&) = delete;
    CListener& operator=(const CListener&) = delete;

    void fn_vSetLocalAddress(const std::string& address);
    [[nodiscard]] bool fn_bOpen(uint16_t port);
    void fn_vGetLocalAddress(std::string& address, uint16_t& port);
    [[nodiscard]] bool fn_bStart();
    void fn_vStop();
    void fn_vRegisterProtocol(CProtocol* engine);
    void fn_vUnregisterProtocol(CProtocol* engine);
    // Offers a pending connection to the engines; true when one took it.
    [[nodiscard]] bool fn_bOfferToProtocols(CConnection* pending);
    // Whether some engine may still take a pending connection with these first bytes.
    [[nodiscard]] bool fn_bSomeMayClaim(const uint8_t* opening, size_t length);

    // Accepts one waiting socket into the listener pool; false when none waits.
    [[nodiscard]] bool fn_bAcceptOne();
    int fn_nPendingCount() const { return m_pPool->fn_nGetConnectionCount(); }
    uint16_t fn_usPort() const { return m_usPort; }

private:
    CMemoryPool* m_pMemoryPool;
    std::string m_sLocalAddress;
    uint16_t m_usPort = 0;
    apr_socket_t* m_pSocket = nullptr;
    std::mutex m_mxProtocols;
    std::vector<CProtocol*> m_vProtocols;
    CNetEngine* m_pEngine;
    CListenerPool* m_pPool;
};
