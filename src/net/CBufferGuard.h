// Holds one of a connection's buffer locks for a scope, as CReadGuard holds a CRWLock:
// CRecvBufferGuard the receive buffer's, CSendBufferGuard the send buffer's. The
// buffer is null when the connection has none (it was moved or never opened).
#pragma once

#include "CConnection.h"

template <CByteBuffer* (CConnection::*Lock)(), void (CConnection::*Unlock)()> class CBufferGuard {
public:
    explicit CBufferGuard(CConnection& connection)
        : m_rConnection(connection), m_pBuffer((connection.*Lock)()) {}
    ~CBufferGuard() { (m_rConnection.*Unlock)(); }
    CBufferGuard(const CBufferGuard&) = delete;
    CBufferGuard& operator=(const CBufferGuard&) = delete;

    [[nodiscard]] CByteBuffer* fn_pBuffer() const { return m_pBuffer; }

private:
    CConnection& m_rConnection;
    CByteBuffer* m_pBuffer;
};

using CRecvBufferGuard =
    CBufferGuard<&CConnection::fn_pLockRecvBuffer, &CConnection::fn_vUnlockRecvBuffer>;
using CSendBufferGuard =
    CBufferGuard<&CConnection::fn_pLockSendBuffer, &CConnection::fn_vUnlockSendBuffer>;
