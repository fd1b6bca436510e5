// Test equipment of the program client: a scripted web server (web_test_server.py)
// and a plain program server socket, both on 127.0.0.1, and the adjustable clock that
// moves the engines' periods forward without waiting. The temporary folder and the
// file helpers come from tests/common.
#pragma once

#include "CTimeService.h"
#include "TestFiles.h"
#include "TestTempDir.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pt {

// The scripted web server serving `root`; see web_test_server.py for its paths.
class WebTestServer {
public:
    ~WebTestServer();
    // Starts it; on failure `error` says why (a missing interpreter included).
    bool start(const std::string& root, std::string& error);
    uint16_t port() const { return m_port; }
    std::string url(const std::string& path) const;
    // Requests received so far whose log line (request line and header lines, each
    // ended by '|', then a line feed) contains `part`.
    size_t requestCount(const std::string& part) const;
    // Lets every held request (/hold/...) be answered.
    void release();

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    uint16_t m_port = 0;
    std::string m_log;
};

// The program list page of data/program_list.html, its links pointing at the web
// server on `port`.
std::string programListPage(uint16_t port);

// Installs an adjustable clock into the core's time service for its lifetime.
class ScopedClock {
public:
    ScopedClock() { CTimeService::fn_pGet()->fn_vSetSource(&m_clock); }
    ~ScopedClock() { CTimeService::fn_pGet()->fn_vSetSource(nullptr); }
    void advanceMillis(int64_t ms) { m_clock.fn_vAdvanceMillis(ms); }

private:
    CAdjustableClock m_clock;
};

} // namespace pt

namespace pt {

// One message of the program server protocol.
struct ProgFrame {
    uint8_t type = 0;
    std::string payload;
};

std::string u32be(uint32_t value);
std::string u16be(uint16_t value);
// A whole frame: length (1 + payload), type, payload.
std::string progFrameBytes(uint8_t type, const std::string& payload);

// The program server's side of the protocol on a loopback socket. Reads are made
// either by pump() (non-blocking, for tests that drive the client's passes
// themselves) or by readFrame() (waiting, for a client on running engines).
class ScriptedProgServer {
public:
    ~ScriptedProgServer();
    bool listen();
    uint16_t port() const { return m_port; }
    // Takes a waiting client, if any; true once a client is connected.
    bool tryAccept();
    bool accept(int limitMs = 10000);
    // Reads what has arrived; notes the client's close.
    void pump();
    // The next whole frame received, if any.
    bool takeFrame(ProgFrame& frame);
    bool readFrame(ProgFrame& frame, int limitMs = 10000);
    // Waits until the client closed the connection.
    bool waitClosed(int limitMs = 10000);
    bool clientClosed() const { return m_closed; }
    void send(const std::string& bytes);
    // Waits until bytes from the client wait unread.
    bool waitReadable(int limitMs = 10000);
    void closeClient();
    // Drops the client with a reset (what arrived stays unread).
    void resetClient();
    void closeListener();

private:
    int m_listen = -1;
    int m_client = -1;
    uint16_t m_port = 0;
    std::string m_received;
    bool m_closed = false;
};

} // namespace pt
