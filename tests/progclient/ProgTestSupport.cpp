/*
 * Implements the program client's test servers. The first is a Python web server run as a child
 * process: it is forked with its stdin kept open as a control channel, and its first stdout line
 * is parsed for the port; requests are counted from the log file it writes. The second is a
 * one-client loopback server speaking the length-prefixed frame protocol. pump() fills a receive
 * buffer from the non-blocking socket, takeFrame() cuts whole frames off its front, and
 * readFrame() and waitClosed() loop over both with short polls until a deadline.
 */
#include "ProgTestSupport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pt {

namespace {
constexpr const char* PYTHON = "/usr/bin/python3";
}

// Closing the child's stdin comes first, then SIGTERM and a blocking wait that reaps it. The
// request log is removed last.
WebTestServer::~WebTestServer() {
    if (m_stdin >= 0)
        close(m_stdin);
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    if (!m_log.empty())
        std::remove(m_log.c_str());
}

bool WebTestServer::start(const std::string& root, std::string& error) {
    if (access(PYTHON, X_OK) != 0) {
        error = std::string(PYTHON) + " is missing: install python3 (scripts/deps)";
        return false;
    }
    // The log lives inside the served root and is truncated before the child starts, so request
    // counts start at zero.
    m_log = root + "/.requests.log";
    fn_vWriteFile(m_log, "");
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
        error = "pipe failed";
        return false;
    }
    m_pid = fork();
    // In the child, the pipe ends become stdin and stdout, and the parent's ends are closed before
    // exec. If exec fails, the child exits with 127 and the parent never sees a port line.
    if (m_pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(in[1]);
        close(out[0]);
        execl(PYTHON, PYTHON, WEB_TEST_SERVER, "--root", root.c_str(), "--log", m_log.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent keeps only the write end of the child's stdin, for release(), and the read end of
    // its stdout, for the port line.
    close(in[0]);
    close(out[1]);
    m_stdin = in[1];
    // The first line is "PORT <n>".
    std::string line;
    char c = 0;
    // Reads one byte at a time up to the first newline, waiting at most 20 s for each byte. A
    // timeout or end of output leaves a partial line that fails the prefix check below.
    while (line.find('\n') == std::string::npos) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0 || read(out[0], &c, 1) != 1)
            break;
        line += c;
    }
    close(out[0]);
    if (line.rfind("PORT ", 0) != 0) {
        error = "the web test server did not start: " + std::string(WEB_TEST_SERVER);
        return false;
    }
    // The port is parsed from the text after "PORT "; for example, "PORT 40123\n" gives 40123.
    m_port = static_cast<uint16_t>(std::atoi(line.c_str() + 5));
    return true;
}

std::string WebTestServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

// Counts log lines containing part. The line feed is appended again, so a part ending in "\n" can
// match at a line's end.
size_t WebTestServer::requestCount(const std::string& part) const {
    std::ifstream in(m_log);
    size_t count = 0;
    for (std::string line; std::getline(in, line);)
        count += (line + "\n").find(part) != std::string::npos;
    return count;
}

void WebTestServer::release() {
    // sizeof minus 1 leaves the terminating NUL out of what is written.
    static const char LINE[] = "release\n";
    if (m_stdin >= 0 && write(m_stdin, LINE, sizeof(LINE) - 1) < 0)
        std::perror("release");
}

std::string programListPage(uint16_t port) {
    static constexpr std::string_view HOST_MARK = "{HOST}";
    std::string page = fn_sReadFile(PROGCLIENT_TEST_DATA "/program_list.html");
    const std::string host = "127.0.0.1:" + std::to_string(port);
    for (size_t at; (at = page.find(HOST_MARK)) != std::string::npos;)
        page.replace(at, HOST_MARK.size(), host);
    return page;
}

} // namespace pt

namespace pt {

// Most significant byte first: 0x01020304 gives the bytes 01 02 03 04.
std::string u32be(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string u16be(uint16_t value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The length counts the type byte too. A 2-byte payload "ab" of type 9 gives 00 00 00 03 09 'a'
// 'b'.
std::string progFrameBytes(uint8_t type, const std::string& payload) {
    return u32be(static_cast<uint32_t>(payload.size() + 1)) + static_cast<char>(type) + payload;
}

ScriptedProgServer::~ScriptedProgServer() {
    closeClient();
    closeListener();
}

// Binding port 0 on loopback lets the system pick a free port, which is read back with
// getsockname. The socket is non-blocking, so tryAccept never blocks. A failed step returns false
// and leaves any open socket for the destructor to close.
bool ScriptedProgServer::listen() {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listen, 8) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    return true;
}

// A new client clears the buffer and closed flag left by an earlier one. An existing client is
// kept, so this does nothing more until closeClient or resetClient.
bool ScriptedProgServer::tryAccept() {
    if (m_client < 0 && m_listen >= 0) {
        m_client = accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK);
        if (m_client >= 0) {
            m_received.clear();
            m_closed = false;
        }
    }
    return m_client >= 0;
}

bool ScriptedProgServer::accept(int limitMs) {
    pollfd p{m_listen, POLLIN, 0};
    // Tries at once, then waits once for readiness up to limitMs and tries again.
    return tryAccept() || (poll(&p, 1, limitMs) > 0 && tryAccept());
}

void ScriptedProgServer::pump() {
    char chunk[65536];
    // Drains everything available. A 0-byte read, or an error other than would-block, marks the
    // client closed; would-block ends the pass.
    while (m_client >= 0 && !m_closed) {
        ssize_t got = recv(m_client, chunk, sizeof(chunk), 0);
        if (got > 0)
            m_received.append(chunk, static_cast<size_t>(got));
        else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            m_closed = true;
        else
            break;
    }
}

// A frame needs the 4-byte length plus the type byte. A zero length cannot hold the type byte and
// is treated like an incomplete frame, leaving the buffer untouched. For example, 00 00 00 03 07
// 'a' 'b' yields type 7 and payload "ab", and erases 7 bytes.
bool ScriptedProgServer::takeFrame(ProgFrame& frame) {
    if (m_received.size() < 5)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(m_received.data());
    const size_t length = size_t{p[0]} << 24 | size_t{p[1]} << 16 | size_t{p[2]} << 8 | p[3];
    if (length == 0 || m_received.size() < 4 + length)
        return false;
    frame.type = p[4];
    frame.payload = m_received.substr(5, length - 1);
    m_received.erase(0, 4 + length);
    return true;
}

bool ScriptedProgServer::readFrame(ProgFrame& frame, int limitMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // Frames already buffered are returned even after the client closed. Only when none is whole
    // does a close or the deadline end the wait, with 20 ms polls between passes.
    for (;;) {
        pump();
        if (takeFrame(frame))
            return true;
        if (m_closed || std::chrono::steady_clock::now() >= deadline)
            return false;
        pollfd p{m_client, POLLIN, 0};
        poll(&p, 1, 20);
    }
}

bool ScriptedProgServer::waitClosed(int limitMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!m_closed && std::chrono::steady_clock::now() < deadline) {
        pollfd p{m_client, POLLIN, 0};
        poll(&p, 1, 20);
        pump();
    }
    return m_closed;
}

// Sends until every byte is gone, waiting up to 20 ms whenever the socket buffer is full.
// MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE, and any other failure
// stops sending without a report.
void ScriptedProgServer::send(const std::string& bytes) {
    size_t sent = 0;
    while (m_client >= 0 && sent < bytes.size()) {
        ssize_t n = ::send(m_client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{m_client, POLLOUT, 0};
            poll(&p, 1, 20);
        } else {
            return;
        }
    }
}

bool ScriptedProgServer::waitReadable(int limitMs) {
    pollfd p{m_client, POLLIN, 0};
    return m_client >= 0 && poll(&p, 1, limitMs) > 0;
}

void ScriptedProgServer::resetClient() {
    // Linger on with a zero time makes the close send a reset instead of an orderly shutdown.
    const linger reset{1, 0};
    if (m_client >= 0)
        setsockopt(m_client, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    closeClient();
}

void ScriptedProgServer::closeClient() {
    if (m_client >= 0)
        close(m_client);
    m_client = -1;
}

void ScriptedProgServer::closeListener() {
    if (m_listen >= 0)
        close(m_listen);
    m_listen = -1;
}

} // namespace pt
