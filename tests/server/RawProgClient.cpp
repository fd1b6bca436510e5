/*
 * A loopback TCP client that speaks raw bytes to the server. The constructor binds to a chosen
 * 127.x source address before connecting, so a test can appear as different hosts. If binding or
 * connecting fails the socket is closed, and connected() then reports false. All reading goes
 * through receive, which appends arriving bytes to m_received. readFrame, readBytes and waitClosed
 * each loop over receive against one deadline and take bytes from the front of that buffer.
 */
#include "RawProgClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace st {

namespace {
// A steady clock, so deadlines don't move when the wall clock is changed.
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

RawProgClient::RawProgClient(uint16_t port, const char* source) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at zero, so the system picks the source port.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0 ||
        connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0)
        close();
}

RawProgClient::~RawProgClient() {
    close();
}

void RawProgClient::close() {
    // The :: prefix calls the system close, not this member.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void RawProgClient::send(const std::string& bytes) {
    size_t sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL makes a send to a closed connection return an error instead of raising
        // SIGPIPE and ending the test; on an error the rest is dropped silently.
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

bool RawProgClient::receive(int limitMs) {
    if (m_fd < 0 || m_closed)
        return false;
    pollfd waiting{m_fd, POLLIN, 0};
    // A timeout is not an end: it returns true with nothing added, and the caller checks its own
    // deadline.
    if (poll(&waiting, 1, limitMs) <= 0)
        return true;
    char chunk[65536];
    const ssize_t n = recv(m_fd, chunk, sizeof(chunk), 0);
    // Zero means the peer closed and a negative value a reset or error; both mark the connection
    // ended for good.
    if (n <= 0) {
        m_closed = true;
        return false;
    }
    m_received.append(chunk, static_cast<size_t>(n));
    return true;
}

bool RawProgClient::readFrame(pt::ProgFrame& frame, int limitMs) {
    const int64_t end = nowMs() + limitMs;
    for (;;) {
        // Five bytes are needed: a 4-byte big-endian length and the type byte it counts.
        if (m_received.size() >= 5) {
            const auto byte = [&](size_t i) {
                return static_cast<uint32_t>(uint8_t(m_received[i]));
            };
            // For bytes 00 00 00 03 07 61 62 the length is 3, the type 7 and the payload "ab", and
            // 7 bytes are taken.
            const uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
            // A length of zero has no type byte and is never taken as a frame, so the call waits
            // until its time runs out.
            if (length > 0 && m_received.size() >= 4 + size_t{length}) {
                frame.type = static_cast<uint8_t>(m_received[4]);
                frame.payload = m_received.substr(5, length - 1);
                m_received.erase(0, 4 + size_t{length});
                return true;
            }
        }
        // Time left is recomputed on each pass, so all the waiting together stays within limitMs.
        const int64_t left = end - nowMs();
        if (left <= 0 || !receive(static_cast<int>(left)))
            return false;
    }
}

bool RawProgClient::readBytes(size_t count, std::string& bytes, int limitMs) {
    const int64_t end = nowMs() + limitMs;
    while (m_received.size() < count) {
        const int64_t left = end - nowMs();
        if (left <= 0 || !receive(static_cast<int>(left)))
            break;
    }
    // Hands over what did arrive even on failure, as the header promises.
    const size_t taken = std::min(count, m_received.size());
    bytes = m_received.substr(0, taken);
    m_received.erase(0, taken);
    return taken == count;
}

bool RawProgClient::waitClosed(int limitMs) {
    const int64_t end = nowMs() + limitMs;
    while (!m_closed) {
        const int64_t left = end - nowMs();
        if (left <= 0)
            return false;
        // Its result is ignored: receive sets m_closed when the peer ends the connection; with no
        // socket at all the loop waits out the limit and returns false.
        receive(static_cast<int>(left));
    }
    return true;
}

} // namespace st
