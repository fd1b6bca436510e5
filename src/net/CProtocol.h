// Base of every protocol engine that accepts connections through the shared
// listener. The listener tells each engine its local address when registering it.
#pragma once

#include "basicconfig.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class CConnection;

class CProtocol {
public:
    virtual ~CProtocol() = default;
    // Returns the engine's own new connection when it took the pending connection
    // over, or null when it declines.
    virtual CConnection* fn_bOfferConnection(CConnection* pending) {
        (void)pending;
        return nullptr;
    }

    // Whether a pending connection that opened with these bytes may still become one
    // this engine takes. An engine that can tell it never will answers false; a
    // connection no registered engine may take is dropped at once, so that a client
    // trying another protocol first learns it without waiting for the idle limit.
    virtual bool fn_bMayClaim(const uint8_t* opening, size_t length) {
        (void)opening;
        (void)length;
        return true;
    }

    void fn_vSetLocalAddress(const std::string& address, uint16_t port) {
        m_sLocalAddress = address.substr(0, LOCAL_ADDR_TEXT_MAX);
        m_usLocalPort = port;
    }
    const std::string& fn_sLocalAddress() const { return m_sLocalAddress; }
    uint16_t fn_usLocalPort() const { return m_usLocalPort; }

protected:
    // Takes a pending connection over once its first bytes start with `opening`:
    // optionally strips them, creates a connection of `pool`, moves the socket and
    // buffers into it, runs `prepare` on it (a refusal decided at offer time) and adds
    // it to the pool. Null when the bytes do not (yet) match. Once added, the pool's
    // threads may end and destroy it at any moment: callers use the result only as a
    // yes or no.
    [[nodiscard]] CConnection*
    fn_pTakeOverIfOpening(CConnection* pending, const void* opening, size_t length,
                          bool stripOpening, class CConnectionsPool* pool,
                          const std::function<void(CConnection*)>& prepare = {});

private:
    std::string m_sLocalAddress;
    uint16_t m_usLocalPort = 0;
};
