// A connection the portal's front end handed to the full handlers, as cpp-httplib's
// request processing reads and writes it: first the input the front end had read,
// then the socket, buffered (the library reads heads a byte at a time). Every wait
// is bounded and also ends when the portal stops (its stop descriptor turns readable).
#pragma once

#include "CFdHolder.h"

#include <httplib.h>

#include <ctime>
#include <string>

class CHandedOverStream final : public httplib::Stream {
public:
    CHandedOverStream(CFdHolder socket, std::string input, int stopFd, time_t timeoutSeconds);
    ~CHandedOverStream() override;

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return m_fdSocket.fn_nGet(); }

    // Whether input arrives (or is buffered) within `seconds`: the next request of a
    // kept-alive connection.
    [[nodiscard]] bool fn_bWaitForInput(time_t seconds) const;

private:
    enum class Readiness { READY, TIMED_OUT, STOPPED };
    [[nodiscard]] Readiness fn_eWait(short events, time_t seconds) const;

    CFdHolder m_fdSocket;
    std::string m_sBuffer;
    size_t m_nBufferAt = 0;
    const int m_nStopFd;
    const time_t m_nTimeoutSeconds;
};
