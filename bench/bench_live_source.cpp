// One live source node serving 50 local players for 60 s (LARKSPUR_BENCH_SECONDS
// sets another length): the node's CPU seconds per minute, and how far the worst
// player lags behind the origin. The origin is played by this program: it answers
// as an MMS-over-HTTP origin does ("$H" on the describe connection, then "$H" and
// ten 4 KiB "$D" frames a second on the play connection) and notes when it sent
// each frame; the players are plain sockets that note when each frame arrives. The
// node's CPU with its origin and no player is measured first, as the reference.
#include "LoopbackSockets.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// Each player must see about FRAMES_PER_SECOND frames for each counted second, or the run fails.
constexpr int PLAYERS = 50;
constexpr int FRAMES_PER_SECOND = 10;
constexpr size_t FRAME_PAYLOAD = 4096;
// Frames sent this long after the players connected count; earlier ones are their
// catch-up of the window.
constexpr int WARM_UP_SECONDS = 10;

// Little-endian byte order, as the frame's length and location fields are read back by the
// players.
std::string u16le(uint16_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string u32le(uint32_t v) {
    return u16le(static_cast<uint16_t>(v)) + u16le(static_cast<uint16_t>(v >> 16));
}

// A failed or closed send ends the write silently; the players then simply see fewer frames.
void sendAll(int fd, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

// Reads one byte at a time so that nothing past the blank line is consumed; it gives up after 16
// KiB or 5 s without data and returns what it has.
std::string readHead(int fd) {
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0 || recv(fd, &c, 1, 0) != 1)
            break;
        head += c;
    }
    return head;
}

// The origin: frame send times by location number.
class Origin {
public:
    // The listener's port is chosen by fn_nListenLoopback and passed to the node as its origin
    // URL.
    bool start() {
        m_listen = fn_nListenLoopback(m_port);
        if (m_listen < 0)
            return false;
        m_thread = std::thread([this] { run(); });
        return true;
    }
    // The accept thread is joined before the streams, so m_streams is no longer growing when they
    // are joined; m_stop ends each stream within one frame period.
    ~Origin() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (std::thread& stream : m_streams)
            stream.join();
        close(m_listen);
    }
    uint16_t port() const { return m_port; }
    // Finds when the frame with this location was sent; false for a number the origin never sent.
    bool sentAt(uint32_t location, Clock::time_point& at) {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_sent.find(location);
        if (it == m_sent.end())
            return false;
        at = it->second;
        return true;
    }

private:
    // Polls with a 100 ms timeout so that m_stop is noticed while no connection arrives.
    void run() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            std::string head = readHead(fd);
            const std::string answer =
                "HTTP/1.0 200 OK\r\nContent-type: application/octet-stream\r\n"
                "\r\n" +
                header();
            sendAll(fd, answer);
            // The describe connection gets only the header and is closed; any other request gets
            // its own streaming thread.
            if (head.find("request-context=1") != std::string::npos) {
                close(fd);
                continue;
            }
            m_streams.emplace_back([this, fd] { stream(fd); });
        }
    }
    // The length field counts the bytes after the 4-byte prefix: 4 of location, 4 zero and 780 of
    // payload, 788 in all.
    static std::string header() {
        return "$H" + u16le(8 + 780) + u32le(0) + std::string(4, '\0') + std::string(780, 'h');
    }
    // Sleeps until a fixed schedule rather than for a period, so a late send does not shift the
    // later frames.
    void stream(int fd) {
        const auto period = std::chrono::microseconds(1000000 / FRAMES_PER_SECOND);
        auto next = Clock::now();
        const std::string payload(FRAME_PAYLOAD, 'd');
        while (!m_stop) {
            std::this_thread::sleep_until(next);
            next += period;
            // All streams draw from the one counter, so a location number names a single frame
            // across every connection.
            const uint32_t location = m_next++;
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                // The time is noted before the send, so the measured lag includes the time spent
                // sending.
                m_sent[location] = Clock::now();
            }
            // A data frame is 12 bytes of prefix and fields plus the payload: 4108 bytes.
            sendAll(fd, "$D" + u16le(8 + FRAME_PAYLOAD) + u32le(location) + std::string(4, '\0') +
                            payload);
        }
        close(fd);
    }

    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<uint32_t> m_next{0};
    std::thread m_thread;
    std::vector<std::thread> m_streams;
    std::mutex m_mutex;
    // Guarded by m_mutex: the stream threads write it while the main thread looks frames up in it.
    std::map<uint32_t, Clock::time_point> m_sent;
};

// Learns a port the system has free by listening on it and closing the socket, leaving the number
// for the node to take.
uint16_t freePort() {
    uint16_t port = 0;
    close(fn_nListenLoopback(port));
    return port;
}

// Clock ticks of CPU the process used so far (user and system).
double cpuSecondsOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The search runs from the last ')', because the command name in field 2 can hold spaces and
    // parentheses.
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < stat.size()) {
        size_t space = stat.find(' ', at);
        fields.push_back(stat.substr(at, space - at));
        if (space == std::string::npos)
            break;
        at = space + 1;
    }
    // utime and stime are fields 14 and 15; fields here start at field 3.
    if (fields.size() < 13)
        return 0;
    // /proc counts in clock ticks, so the sum is divided by the ticks per second.
    return (std::strtod(fields[11].c_str(), nullptr) + std::strtod(fields[12].c_str(), nullptr)) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

// buffer holds received bytes not yet parsed; counted is the number of frames from the counted
// window that arrived.
struct Player {
    int fd = -1;
    std::string buffer;
    bool headSeen = false;
    double worstLagMs = 0;
    size_t counted = 0;
};
} // namespace

int main() {
    const char* configured = std::getenv("LARKSPUR_BENCH_SECONDS");
    // A configured length is at least 5 s.
    const int seconds = configured ? std::max(5, std::atoi(configured)) : 60;
    Origin origin;
    if (!origin.start()) {
        std::fprintf(stderr, "bench_live_source: no origin socket\n");
        return 1;
    }
    const uint16_t nodePort = freePort();
    // The node's standard output goes to a temporary file that is polled for its channel link.
    char outPath[] = "/tmp/bench-live-XXXXXX";
    int outFd = mkstemp(outPath);
    pid_t node = fork();
    if (node == 0) {
        dup2(outFd, STDOUT_FILENO);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDERR_FILENO);
        const std::string port = std::to_string(nodePort);
        // The node's other ports get freed ports of their own, and its tracker URL points at a
        // port nothing in this program listens on.
        const std::string progPort = "PROGCLIENT:g_usPROGSERVER_PORT=" + std::to_string(freePort());
        const std::string originUrl = "http://127.0.0.1:" + std::to_string(origin.port()) + "/live";
        const std::string tracker = "http://127.0.0.1:" + std::to_string(freePort());
        execl(LARKSPUR_NODE, LARKSPUR_NODE, "--port", port.c_str(), "--set",
              "MAIN:g_sLOCAL_IP=127.0.0.1", "--set", progPort.c_str(), "live-source", "--origin",
              originUrl.c_str(), "--tracker", tracker.c_str(), "--name", "bench", nullptr);
        _exit(127);
    }
    // The child keeps its own copy of the descriptor, so the node still writes to the file after
    // the parent closes it and unlinks the name.
    close(outFd);
    // The node is ready once it printed the channel's link.
    bool ready = false;
    // Checks every 100 ms, for at most 30 s.
    for (int i = 0; i < 300 && !ready; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::ifstream out(outPath);
        std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
        ready = text.find("lklive://") != std::string::npos;
    }
    unlink(outPath);
    if (!ready) {
        std::fprintf(stderr, "bench_live_source: the node showed no channel link\n");
        kill(node, SIGKILL);
        waitpid(node, nullptr, 0);
        return 1;
    }
    // The node's own cost with its origin and no player, as the reference.
    const int idleSeconds = std::min(seconds, 10);
    const double idleStart = cpuSecondsOf(node);
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const double idleCpu = cpuSecondsOf(node) - idleStart;
    std::vector<Player> players(PLAYERS);
    // The request carries no request-context=1, so the origin would treat it as a play connection.
    const std::string request = "GET /live HTTP/1.0\r\nUser-Agent: NSPlayer/4.1.0.3856\r\n"
                                "Pragma: xPlayStrm=1,stream-switch-count=2\r\n\r\n";
    for (Player& player : players) {
        player.fd = fn_nConnectLoopback(nodePort);
        sendAll(player.fd, request);
    }
    const auto connected = Clock::now();
    const auto countFrom = connected + std::chrono::seconds(WARM_UP_SECONDS);
    // The counted window begins WARM_UP_SECONDS after the players connect and lasts seconds; with
    // 60 s it spans 10 s to 70 s after connecting.
    const auto end = countFrom + std::chrono::seconds(seconds);
    // Frames sent before the end still on their way are waited for this long.
    const auto drained = end + std::chrono::seconds(5);
    double cpuStart = -1;
    double cpu = -1;
    std::vector<double> lags;
    std::vector<pollfd> waiting(PLAYERS);
    char chunk[65536];
    // CPU is sampled when the window opens and when it closes, to within the 100 ms poll timeout.
    while (Clock::now() < drained) {
        if (cpuStart < 0 && Clock::now() >= countFrom)
            cpuStart = cpuSecondsOf(node);
        if (cpu < 0 && Clock::now() >= end)
            cpu = cpuSecondsOf(node) - cpuStart;
        for (int i = 0; i < PLAYERS; ++i)
            waiting[i] = {players[i].fd, POLLIN, 0};
        // A single time is taken after each poll, so every frame read in one pass gets the same
        // arrival time.
        if (poll(waiting.data(), waiting.size(), 100) <= 0)
            continue;
        const auto now = Clock::now();
        for (int i = 0; i < PLAYERS; ++i) {
            if (!(waiting[i].revents & POLLIN))
                continue;
            Player& player = players[i];
            ssize_t n = recv(player.fd, chunk, sizeof(chunk), 0);
            if (n <= 0)
                continue;
            player.buffer.append(chunk, static_cast<size_t>(n));
            // The HTTP answer's head is dropped once; everything after it is frames.
            if (!player.headSeen) {
                size_t blank = player.buffer.find("\r\n\r\n");
                if (blank == std::string::npos)
                    continue;
                player.buffer.erase(0, blank + 4);
                player.headSeen = true;
            }
            size_t at = 0;
            // At least 12 bytes must be present before the length and location are read, which is
            // the size of a data frame without payload.
            while (player.buffer.size() - at >= 12) {
                size_t length = static_cast<uint8_t>(player.buffer[at + 2]) |
                                static_cast<size_t>(static_cast<uint8_t>(player.buffer[at + 3]))
                                    << 8;
                // A frame still incomplete waits for the next recv.
                if (player.buffer.size() - at < 4 + length)
                    break;
                // Header frames are skipped; only data frames carry a location with a send time.
                if (player.buffer[at + 1] == 'D') {
                    uint32_t location = 0;
                    std::memcpy(&location, player.buffer.data() + at + 4, 4);
                    Clock::time_point sent;
                    // Only frames the origin sent inside the counted window are measured; those
                    // sent earlier are the catch-up.
                    if (origin.sentAt(location, sent) && sent >= countFrom && sent < end) {
                        double lag = std::chrono::duration<double, std::milli>(now - sent).count();
                        player.worstLagMs = std::max(player.worstLagMs, lag);
                        lags.push_back(lag);
                        ++player.counted;
                    }
                }
                at += 4 + length;
            }
            // Parsed frames are removed; a partial frame stays at the front of the buffer.
            player.buffer.erase(0, at);
        }
    }
    kill(node, SIGTERM);
    int status = 0;
    waitpid(node, &status, 0);
    double worst = 0;
    // Starts at SIZE_MAX so that the first player's count replaces it.
    size_t fewest = SIZE_MAX;
    for (Player& player : players) {
        worst = std::max(worst, player.worstLagMs);
        fewest = std::min(fewest, player.counted);
        close(player.fd);
    }
    const size_t expected = static_cast<size_t>(seconds) * FRAMES_PER_SECOND;
    std::printf("live source, %d players, %d s of %d frames/s of %zu bytes:\n", PLAYERS, seconds,
                FRAMES_PER_SECOND, FRAME_PAYLOAD + 12);
    // The CPU of the counted window scaled to a minute; 3 s over 60 s gives 3.00 s per minute.
    const double perMinute = cpu / seconds * 60.0;
    const double idlePerMinute = idleCpu / idleSeconds * 60.0;
    std::printf("  node CPU: %.2f s per minute (%.2f s per minute with no player: ratio %.2f)\n",
                perMinute, idlePerMinute, idlePerMinute > 0 ? perMinute / idlePerMinute : 0.0);
    std::sort(lags.begin(), lags.end());
    // Takes the element at share of the sorted list; with 1000 lags the 99th percentile is index
    // 989.
    auto percentile = [&](double share) {
        return lags.empty() ? 0.0 : lags[static_cast<size_t>(share * (lags.size() - 1))];
    };
    std::printf("  worst player lag behind the origin: %.1f ms (all frames of all players: median "
                "%.1f ms, 99th percentile %.1f ms)\n",
                worst, percentile(0.5), percentile(0.99));
    std::printf("  frames seen by the slowest player: %zu of about %zu\n", fewest, expected);
    // Fails when the slowest player missed more than a second's worth of frames: with 60 s,
    // expected is 600 and fewer than 590 fails.
    return fewest + FRAMES_PER_SECOND < expected ? 1 : 0;
}
