// One HTTP/1.0 GET on a fresh connection, the base of the program list page's and
// the HTTP fetcher's connections. It sends the request once connected and ends an
// exchange that has not finished within HTTP_EXCHANGE_LIMIT_MS as a failure.
#pragma once

#include "CConnection.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// Bytes of a response head (status line and header lines) that are read.
inline constexpr size_t HTTP_HEAD_MAX = 16 * 1024;
inline constexpr int64_t HTTP_EXCHANGE_LIMIT_MS = 60000;

class CHttpGetConnection : public CConnection {
public:
    CHttpGetConnection(CConnectionsPool* pool, std::string url);

    const std::string& fn_sUrl() const { return m_sUrl; }
    // Set once the exchange failed (time limit, oversized response): what arrived is
    // not used.
    bool fn_bFailed() const { return m_bFailed; }

    // "GET <url> HTTP/1.0" with "Connection: Close": the absolute URL, no other header.
    bool fn_bOnConnected() override;
    bool fn_bEncodePacket(CByteBuffer* sendBuffer, CIntfPacket* packet) override;
    bool fn_bOnTimer() override;

protected:
    // Marks the exchange failed, prints why with the URL, and ends the connection.
    void fn_vFail(const char* reason);

private:
    std::string m_sUrl;
    std::atomic<bool> m_bFailed{false};
};
