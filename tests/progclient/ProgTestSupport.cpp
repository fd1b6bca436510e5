#include "ProgTestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pt {

namespace {
constexpr const char* PYTHON = "/usr/bin/python3";
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "progclient-XXXXXX").string();
    if (mkdtemp(pattern.data()))
        m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code error;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, error);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool fileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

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
    m_log = root + "/.requests.log";
    writeFile(m_log, "");
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
        error = "pipe failed";
        return false;
    }
    m_pid = fork();
    if (m_pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(in[1]);
        close(out[0]);
        execl(PYTHON, PYTHON, WEB_TEST_SERVER, "--root", root.c_str(), "--log", m_log.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    m_stdin = in[1];
    // The first line is "PORT <n>".
    std::string line;
    char c = 0;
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
    m_port = static_cast<uint16_t>(std::atoi(line.c_str() + 5));
    return true;
}

std::string WebTestServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

size_t WebTestServer::requestCount(const std::string& part) const {
    std::ifstream in(m_log);
    size_t count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.find(part) != std::string::npos;
    return count;
}

void WebTestServer::release() {
    static const char LINE[] = "release\n";
    if (m_stdin >= 0 && write(m_stdin, LINE, sizeof(LINE) - 1) < 0)
        std::perror("release");
}

} // namespace pt
