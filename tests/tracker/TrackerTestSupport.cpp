/*
 * Support for tracker tests. ScriptedHttpServer listens on a loopback port and, on a background
 * thread, answers each connection with whatever its script returns for the raw request. Requests
 * are recorded under m_mutex, and an empty answer keeps the connection open and unanswered in
 * m_held until release() or destruction. OpenTracker starts an external opentracker process on a
 * free loopback port with a whitelist of hex info hashes, waits until it accepts connections, and
 * stops and reaps it in its destructor.
 */
#include "TrackerTestSupport.h"

#include "LoopbackSockets.h"
#include "TestFiles.h"
#include "TestWait.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tt {
namespace {
// A successful one-off connection means something is listening; the socket is closed right away.
bool canConnect(uint16_t port) {
    const int fd = fn_nConnectLoopback(port);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}
} // namespace

ScriptedHttpServer::ScriptedHttpServer(Script script) : m_script(std::move(script)) {
    m_listener = fn_nListenLoopback(m_port, 64);
    // The thread starts only after the listener is set up, so serve never polls a socket that is
    // not open yet.
    m_thread = std::thread([this] { serve(); });
}

// Sets the stop flag first; serve notices it within one 20 ms poll, so join returns. Held clients
// and the listener are closed only after the thread has ended.
ScriptedHttpServer::~ScriptedHttpServer() {
    m_stop = true;
    m_thread.join();
    release();
    close(m_listener);
}

void ScriptedHttpServer::serve() {
    // 20 ms polls keep m_stop checked regularly, even while no client connects.
    while (!m_stop) {
        pollfd waiting = {m_listener, POLLIN, 0};
        if (poll(&waiting, 1, 20) <= 0)
            continue;
        int client = accept(m_listener, nullptr, nullptr);
        if (client < 0)
            continue;
        std::string request;
        char chunk[4096];
        // Reads until the blank line that ends the HTTP headers, giving up if the peer closes
        // first.
        while (request.find("\r\n\r\n") == std::string::npos && !m_stop) {
            pollfd readable = {client, POLLIN, 0};
            if (poll(&readable, 1, 20) <= 0)
                continue;
            ssize_t n = recv(client, chunk, sizeof(chunk), 0);
            if (n <= 0)
                break;
            request.append(chunk, static_cast<size_t>(n));
        }
        // Whatever else the client sent with the request belongs to it.
        pollfd more = {client, POLLIN, 0};
        // Then keeps reading while more data arrives within 50 ms, so a request body sent after
        // the headers is included.
        while (poll(&more, 1, 50) > 0) {
            ssize_t n = recv(client, chunk, sizeof(chunk), 0);
            if (n <= 0)
                break;
            request.append(chunk, static_cast<size_t>(n));
        }
        // The script runs without the lock; recording and sending happen under it, so readers
        // never see a half-recorded request.
        std::string response = m_script(request);
        std::lock_guard<std::mutex> guard(m_mutex);
        m_requests.push_back(request);
        // An empty answer stands for a tracker that never replies: the socket stays open and is
        // not answered.
        if (response.empty()) {
            m_held.push_back(client);
            continue;
        }
        for (size_t sent = 0; sent < response.size();) {
            // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end
            // the test process; the loop resends after partial writes.
            ssize_t n = send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        close(client);
    }
}

// Returns a copy, so callers can read it while the thread keeps appending.
std::vector<std::string> ScriptedHttpServer::requests() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_requests;
}

size_t ScriptedHttpServer::requestCount() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_requests.size();
}

size_t ScriptedHttpServer::heldCount() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_held.size();
}

// Closing the held sockets lets clients waiting on them see the connection end.
void ScriptedHttpServer::release() {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (int client : m_held)
        close(client);
    m_held.clear();
}

bool OpenTracker::start(const std::vector<std::string>& hexInfoHashes, std::string& error) {
    // Fails with a reason when the program is not on the PATH.
    if (system("command -v opentracker >/dev/null 2>&1") != 0) {
        error = "opentracker is not installed (scripts/deps installs it)";
        return false;
    }
    const std::string& dir = m_cDir.fn_sPath();
    // opentracker drops to user nobody inside the folder: it must be able to read it.
    chmod(dir.c_str(), 0755);
    std::string whitelist;
    for (const std::string& hash : hexInfoHashes)
        whitelist += hash + "\n";
    chmod(m_cDir.fn_sWrite("whitelist.txt", whitelist).c_str(), 0644);
    m_port = fn_nFreeLoopbackPort();
    const std::string port = std::to_string(m_port);
    std::vector<std::string> args = {"opentracker", "-i", "127.0.0.1", "-p", port, "-P", port};
    // As root the folder and a whitelist name relative to it are passed; otherwise the whitelist's
    // full path.
    if (geteuid() == 0)
        args.insert(args.end(), {"-d", dir, "-w", "whitelist.txt"});
    else
        args.insert(args.end(), {"-w", m_cDir.fn_sFile("whitelist.txt")});
    std::vector<char*> argv;
    // The pointers point into args, which must stay alive and unchanged until the spawn is done.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = m_cDir.fn_sFile("opentracker.log");
    // The child's stdout goes to opentracker.log and its stderr shares it, so the log can be put
    // into the error text.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int status = posix_spawnp(&m_pid, "opentracker", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) {
        m_pid = -1;
        error = std::string("opentracker could not be started: ") + std::strerror(status);
        return false;
    }
    // Waits up to 10000 for either the process to exit or its port to accept; an early exit is
    // reaped and sets m_pid to -1, so the check below fails and the destructor sends no signal.
    bool up = fn_bWaitFor(
        [&] {
            int exited = 0;
            if (waitpid(m_pid, &exited, WNOHANG) == m_pid) {
                m_pid = -1;
                return true;
            }
            return canConnect(m_port);
        },
        10000);
    if (!up || m_pid < 0) {
        error =
            "opentracker did not start listening on 127.0.0.1:" + port + ": " + fn_sReadFile(log);
        return false;
    }
    return true;
}

OpenTracker::~OpenTracker() {
    // Only a process still owned is sent SIGTERM, then it is waited for so no zombie is left
    // behind.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

std::string OpenTracker::announceUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/announce";
}

} // namespace tt
