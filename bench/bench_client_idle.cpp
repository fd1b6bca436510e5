// The desktop client at rest: starts `larkspur` with a fresh home folder (engines
// running, no task), measures the time from start to its window being viewable,
// its resident memory once shown, and the CPU time it uses while idle, scaled to
// seconds per minute and set against the goal of 1.2 s (2 % of one core).
// Needs a display; without one it runs itself again under xvfb-run. An argument
// names another client program to measure (an older build, for a comparison).
#include "TestTempDir.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr double GOAL_CPU_SECONDS_PER_MINUTE = 1.2;
constexpr int SETTLE_SECONDS = 5;
constexpr int IDLE_SECONDS = 30;
constexpr int SHOW_LIMIT_SECONDS = 60;

// The client process, ended and reaped when the holder goes.
class CClientProcess {
public:
    CClientProcess(const char* program, const std::vector<std::string>& environment) {
        m_nPid = fork();
        if (m_nPid != 0)
            return;
        for (const std::string& setting : environment)
            putenv(const_cast<char*>(setting.c_str()));
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    ~CClientProcess() {
        if (m_nPid <= 0)
            return;
        kill(m_nPid, SIGTERM);
        for (int i = 0; i < 100 && !fn_bEnded(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!fn_bEnded()) {
            kill(m_nPid, SIGKILL);
            waitpid(m_nPid, nullptr, 0);
        }
    }
    CClientProcess(const CClientProcess&) = delete;
    CClientProcess& operator=(const CClientProcess&) = delete;

    [[nodiscard]] pid_t fn_nPid() const { return m_nPid; }
    [[nodiscard]] bool fn_bRunning() { return m_nPid > 0 && !fn_bEnded(); }

private:
    bool fn_bEnded() {
        if (m_bEnded)
            return true;
        m_bEnded = waitpid(m_nPid, nullptr, WNOHANG) == m_nPid;
        return m_bEnded;
    }
    pid_t m_nPid = -1;
    bool m_bEnded = false;
};

// User and system CPU seconds of `pid` so far.
double fn_dCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long fn_nResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Whether a top-level window named "Larkspur" is viewable on the display.
bool fn_bWindowShown() {
    FILE* query = popen("xwininfo -name Larkspur 2>/dev/null", "r");
    if (!query)
        return false;
    char line[256];
    bool viewable = false;
    while (std::fgets(line, sizeof(line), query))
        if (std::strstr(line, "Map State: IsViewable"))
            viewable = true;
    pclose(query);
    return viewable;
}
} // namespace

int main(int argc, char** argv) {
    const char* program = argc > 1 ? argv[1] : LARKSPUR_CLIENT;
    if (!std::getenv("DISPLAY")) {
        execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1280x800x24", argv[0], program,
               static_cast<char*>(nullptr));
        std::fprintf(stderr,
                     "bench_client_idle: no display and xvfb-run cannot start (%s); "
                     "install it with bash scripts/deps\n",
                     std::strerror(errno));
        return 1;
    }
    CTestTempDir folder; // outlives the client
    std::string home = folder.fn_sPath();
    home.pop_back();
    const std::vector<std::string> environment = {
        "LARKSPUR_HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
        "XDG_DATA_HOME=" + home + "/data", "XDG_RUNTIME_DIR=" + home};
    const Clock::time_point start = Clock::now();
    CClientProcess client(program, environment);
    if (client.fn_nPid() < 0) {
        std::fprintf(stderr, "bench_client_idle: %s does not start\n", program);
        return 1;
    }
    while (!fn_bWindowShown()) {
        if (!client.fn_bRunning() ||
            Clock::now() - start > std::chrono::seconds(SHOW_LIMIT_SECONDS)) {
            std::fprintf(stderr, "bench_client_idle: the window was not shown\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double shownMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::seconds(SETTLE_SECONDS));
    const long rssKiB = fn_nResidentKiB(client.fn_nPid());
    const double cpuBefore = fn_dCpuSeconds(client.fn_nPid());
    std::this_thread::sleep_for(std::chrono::seconds(IDLE_SECONDS));
    const double cpuAfter = fn_dCpuSeconds(client.fn_nPid());
    const bool running = client.fn_bRunning();
    if (!running || cpuBefore < 0 || cpuAfter < 0) {
        std::fprintf(stderr, "bench_client_idle: the client ended while measured\n");
        return 1;
    }
    const double perMinute = (cpuAfter - cpuBefore) * 60.0 / IDLE_SECONDS;
    std::printf("client: %s\n", program);
    std::printf("start to window shown: %.0f ms\n", shownMs);
    std::printf("resident memory after start: %.1f MiB\n", rssKiB / 1024.0);
    std::printf("idle CPU: %.3f s per minute (measured over %d s), %.2f x the goal of %.1f s\n",
                perMinute, IDLE_SECONDS, perMinute / GOAL_CPU_SECONDS_PER_MINUTE,
                GOAL_CPU_SECONDS_PER_MINUTE);
    return 0;
}
