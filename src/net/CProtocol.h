// Base of every protocol engine that accepts connections through the shared
// listener. The listener tells each engine its local address when registering it.
#pragma once

#include "basicconfig.h"

#include <cstdint>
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

    void fn_vSetLocalAddress(const std::string& address, uint16_t port) {
        m_sLocalAddress = address.substr(0, LOCAL_ADDR_TEXT_MAX);
        m_usLocalPort = port;
    }
    const std::string& fn_sLocalAddress() const { return m_sLocalAddress; }
    uint16_t fn_usLocalPort() const { return m_usLocalPort; }

protected:
    // Takes a pending connection over once its first bytes start with `opening`:
    // optionally strips them, creates a connection of `pool`, moves the socket and
    // buffers into it and adds it to the pool. Null when the bytes do not (yet) match.
    [[nodiscard]] CConnection* fn_pTakeOverIfOpening(CConnection* pending, const void* opening,
                                                     size_t length, bool stripOpening,
                                                     class CConnectionsPool* pool);

private:
    std::string m_sLocalAddress;
    uint16_t m_usLocalPort = 0;
};
