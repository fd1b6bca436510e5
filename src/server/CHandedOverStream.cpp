/*
 * Presents a socket that the front end has already partly read as a cpp-httplib stream. Reads are
 * served first from m_sBuffer, which starts out holding the front end's input. Once that is used
 * up, each refill receives at most READ_CHUNK bytes into the same buffer. Writes go straight to
 * the socket. Every wait polls the socket together with the stop descriptor, so reading and
 * writing both give up on timeout or on stop.
 */
#include "CHandedOverStream.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace {
constexpr size_t READ_CHUNK = 4096;

// Families other than IPv4 and IPv6 leave `port` as it was and set `ip` to an empty string.
void formatAddress(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof(text));
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof(text));
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}
} // namespace

CHandedOverStream::CHandedOverStream(CFdHolder socket, std::string input, int stopFd,
                                     time_t timeoutSeconds)
    : m_fdSocket(std::move(socket)), m_sBuffer(std::move(input)), m_nStopFd(stopFd),
      m_nTimeoutSeconds(timeoutSeconds) {}

CHandedOverStream::~CHandedOverStream() {
    // What was answered reaches the peer before the descriptor closes.
    shutdown(m_fdSocket.fn_nGet(), SHUT_WR);
}

CHandedOverStream::Readiness CHandedOverStream::fn_eWait(short events, time_t seconds) const {
    pollfd watched[2] = {{m_fdSocket.fn_nGet(), events, 0}, {m_nStopFd, POLLIN, 0}};
    for (;;) {
        // The timeout is in milliseconds, so 5 seconds becomes 5000; an interrupted poll starts
        // again with the full timeout.
        const int ready = poll(watched, 2, static_cast<int>(seconds * 1000));
        if (ready < 0 && errno == EINTR)
            continue;
        // A poll error other than EINTR is reported as a timeout.
        if (ready <= 0)
            return Readiness::TIMED_OUT;
        // The stop descriptor is checked first, so stopping wins even when the socket is ready
        // too.
        if (watched[1].revents != 0)
            return Readiness::STOPPED;
        return Readiness::READY;
    }
}

bool CHandedOverStream::fn_bWaitForInput(time_t seconds) const {
    // Unread buffered bytes count as input at once, without polling.
    return m_nBufferAt < m_sBuffer.size() || fn_eWait(POLLIN, seconds) == Readiness::READY;
}

bool CHandedOverStream::is_readable() const {
    return fn_bWaitForInput(m_nTimeoutSeconds);
}

bool CHandedOverStream::is_writable() const {
    return fn_eWait(POLLOUT, m_nTimeoutSeconds) == Readiness::READY;
}

ssize_t CHandedOverStream::read(char* ptr, size_t size) {
    if (m_nBufferAt == m_sBuffer.size()) {
        m_sBuffer.resize(READ_CHUNK);
        m_nBufferAt = 0;
        ssize_t got = -1;
        do {
            if (!is_readable()) {
                m_sBuffer.clear();
                return -1;
            }
            got = recv(m_fdSocket.fn_nGet(), m_sBuffer.data(), READ_CHUNK, 0);
        } while (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK));
        // A closed peer (0) or an error leaves the buffer empty with m_nBufferAt at 0, so the next
        // call tries to refill; the 0 or -1 is passed on.
        m_sBuffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
        if (got <= 0)
            return got;
    }
    // Copies only what is left: with 300 bytes buffered, 290 already taken and a request of 64,
    // just 10 are returned.
    const size_t taken = std::min(size, m_sBuffer.size() - m_nBufferAt);
    std::memcpy(ptr, m_sBuffer.data() + m_nBufferAt, taken);
    m_nBufferAt += taken;
    return static_cast<ssize_t>(taken);
}

ssize_t CHandedOverStream::write(const char* ptr, size_t size) {
    for (;;) {
        if (!is_writable())
            return -1;
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
        // SIGPIPE; a partial send is returned as its byte count.
        const ssize_t sent = send(m_fdSocket.fn_nGet(), ptr, size, MSG_NOSIGNAL);
        if (sent >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return sent;
    }
}

void CHandedOverStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (getpeername(m_fdSocket.fn_nGet(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
        formatAddress(address, ip, port);
}

void CHandedOverStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (getsockname(m_fdSocket.fn_nGet(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
        formatAddress(address, ip, port);
}
