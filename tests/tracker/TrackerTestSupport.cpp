#include "TrackerTestSupport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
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
sockaddr_in loopback(uint16_t port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool canConnect(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(port);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
}
} // namespace

uint16_t freeLoopbackPort() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        int tcp = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof(address);
        bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        getsockname(tcp, reinterpret_cast<sockaddr*>(&address), &length);
        uint16_t port = ntohs(address.sin_port);
        int udp = socket(AF_INET, SOCK_DGRAM, 0);
        bool udpFree = bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        close(udp);
        close(tcp);
        if (udpFree)
            return port;
    }
    return 0;
}

bool waitFor(const std::function<bool()>& condition, int limitMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

ScriptedHttpServer::ScriptedHttpServer(Script script) : m_script(std::move(script)) {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof(address);
    bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(m_listener, 64);
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
    m_stop = true;
    m_thread.join();
    release();
    close(m_listener);
}

void ScriptedHttpServer::serve() {
    while (!m_stop) {
        pollfd waiting = {m_listener, POLLIN, 0};
        if (poll(&waiting, 1, 20) <= 0)
            continue;
        int client = accept(m_listener, nullptr, nullptr);
        if (client < 0)
            continue;
        std::string request;
        char chunk[4096];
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
        while (poll(&more, 1, 50) > 0) {
            ssize_t n = recv(client, chunk, sizeof(chunk), 0);
            if (n <= 0)
                break;
            request.append(chunk, static_cast<size_t>(n));
        }
        std::string response = m_script(request);
        std::lock_guard<std::mutex> guard(m_mutex);
        m_requests.push_back(request);
        if (response.empty()) {
            m_held.push_back(client);
            continue;
        }
        for (size_t sent = 0; sent < response.size();) {
            ssize_t n = send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        close(client);
    }
}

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

void ScriptedHttpServer::release() {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (int client : m_held)
        close(client);
    m_held.clear();
}

bool OpenTracker::start(const std::vector<std::string>& hexInfoHashes, std::string& error) {
    if (system("command -v opentracker >/dev/null 2>&1") != 0) {
        error = "opentracker is not installed (scripts/deps installs it)";
        return false;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "larkspur-ot-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        error = "no scratch folder for opentracker";
        return false;
    }
    m_dir = pattern;
    // opentracker drops to user nobody inside the folder: it must be able to read it.
    chmod(m_dir.c_str(), 0755);
    {
        std::ofstream whitelist(m_dir + "/whitelist.txt");
        for (const std::string& hash : hexInfoHashes)
            whitelist << hash << "\n";
    }
    chmod((m_dir + "/whitelist.txt").c_str(), 0644);
    m_port = freeLoopbackPort();
    const std::string port = std::to_string(m_port);
    std::vector<std::string> args = {"opentracker", "-i", "127.0.0.1", "-p", port, "-P", port};
    if (geteuid() == 0)
        args.insert(args.end(), {"-d", m_dir, "-w", "whitelist.txt"});
    else
        args.insert(args.end(), {"-w", m_dir + "/whitelist.txt"});
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = m_dir + ".log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int status = posix_spawnp(&m_pid, "opentracker", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) {
        m_pid = -1;
        error = std::string("opentracker could not be started: ") + std::strerror(status);
        return false;
    }
    bool up = waitFor(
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
        std::ifstream said(log);
        std::string output((std::istreambuf_iterator<char>(said)),
                           std::istreambuf_iterator<char>());
        error = "opentracker did not start listening on 127.0.0.1:" + port + ": " + output;
        return false;
    }
    return true;
}

OpenTracker::~OpenTracker() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    if (!m_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove(m_dir + ".log", ignored);
        std::filesystem::remove_all(m_dir, ignored);
    }
}

std::string OpenTracker::announceUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/announce";
}

} // namespace tt
