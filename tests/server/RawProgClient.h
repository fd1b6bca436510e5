// A client written by hand over a plain loopback socket: it sends any bytes, hostile
// ones included, and reads the program server's frames or the portal's raw bytes
// with a time limit.
#pragma once

#include "ProgTestSupport.h"

#include <cstdint>
#include <string>
#include <utility>

namespace st {

class RawProgClient {
public:
    // Connects from `source` (any 127.x.y.z address) to the server on 127.0.0.1.
    explicit RawProgClient(uint16_t port, const char* source = "127.0.0.1");
    ~RawProgClient();
    RawProgClient(const RawProgClient&) = delete;
    RawProgClient& operator=(const RawProgClient&) = delete;

    bool connected() const { return m_fd >= 0; }
    void send(const std::string& bytes);
    bool readFrame(pt::ProgFrame& frame, int limitMs = 10000);
    // The next `count` bytes received; false (and what came) when the connection
    // ended or the time ran out first.
    bool readBytes(size_t count, std::string& bytes, int limitMs = 10000);
    // Waits until the server closed (or reset) the connection.
    bool waitClosed(int limitMs = 10000);
    // Bytes received and not yet read.
    std::string takeReceived() { return std::exchange(m_received, {}); }
    void close();

private:
    // Reads what arrives within the time left; false once the connection ended.
    bool receive(int limitMs);

    int m_fd = -1;
    std::string m_received;
    bool m_closed = false;
};

} // namespace st
