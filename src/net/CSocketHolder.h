// Owns an APR socket while it is being set up: one that fails its setup is closed
// when the holder goes, on whichever exit path; fn_pRelease hands a ready socket on.
#pragma once

#include <apr_network_io.h>

class CSocketHolder {
public:
    CSocketHolder() = default;
    ~CSocketHolder() {
        if (m_pSocket)
            apr_socket_close(m_pSocket);
    }
    CSocketHolder(const CSocketHolder&) = delete;
    CSocketHolder& operator=(const CSocketHolder&) = delete;

    // Where a creating call stores the new socket (the holder must be empty).
    [[nodiscard]] apr_socket_t** fn_ppReceive() { return &m_pSocket; }
    [[nodiscard]] apr_socket_t* fn_pGet() const { return m_pSocket; }
    // Gives the socket up without closing it.
    [[nodiscard]] apr_socket_t* fn_pRelease() {
        apr_socket_t* socket = m_pSocket;
        m_pSocket = nullptr;
        return socket;
    }

private:
    apr_socket_t* m_pSocket = nullptr;
};
