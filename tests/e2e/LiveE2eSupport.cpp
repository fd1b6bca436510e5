/*
 * Drives the outside processes of live-stream end-to-end tests: a VLC origin serving MMSH from a
 * generated clip, the node program in source and view modes, an ffmpeg player, and a raw socket
 * client that never reads. Each process runs under ChildProcess, which forks with its output
 * appended to files in the helper's scratch folder. The helpers then poll those files or loopback
 * sockets through fn_bWaitFor. fetchOriginHeader and channelIdOf turn the origin's header chunk
 * into a 20-byte id, and trackerPeerPorts asks the tracker which ports announced a hash.
 */
#include "LiveE2eSupport.h"

#include "CSha1.h"

#include "LoopbackSockets.h"
#include "NetTestSupport.h"
#include "TestFiles.h"
#include "TestWait.h"
#include "TrackerTestSupport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace le {
namespace {
// std::system returns 0 only when command -v finds the program.
bool onPath(const char* program) {
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}
} // namespace

ChildProcess::~ChildProcess() {
    stop();
}

bool ChildProcess::start(const std::vector<std::string>& args, const std::string& stdoutPath,
                         const std::string& stderrPath, const std::string& user,
                         const std::string& home) {
    // Everything the child needs is prepared here: after fork only exec-safe calls.
    std::vector<std::string> owned = args;
    // argv points into owned, so owned must stay alive until exec. Both live in this frame, which
    // the child inherits at fork.
    std::vector<char*> argv;
    for (std::string& arg : owned)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    // When a home is given, the inherited HOME entry is dropped and replaced, so the child sees
    // exactly one HOME.
    for (char** entry = environ; *entry; ++entry) {
        if (home.empty() || std::strncmp(*entry, "HOME=", 5) != 0)
            environment.emplace_back(*entry);
    }
    if (!home.empty())
        environment.push_back("HOME=" + home);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // Only an effective root can change user. Otherwise the child keeps the caller's identity and
    // user is ignored.
    bool switchUser = !user.empty() && geteuid() == 0;
    uid_t uid = 0;
    gid_t gid = 0;
    if (switchUser) {
        passwd* entry = getpwnam(user.c_str());
        if (!entry)
            return false;
        uid = entry->pw_uid;
        gid = entry->pw_gid;
    }
    // Append mode lets one path serve both streams, as VlcOrigin passes, without either write
    // overwriting the other.
    int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out < 0 || err < 0)
        return false;
    m_pid = fork();
    if (m_pid == 0) {
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, STDIN_FILENO);
        // Supplementary groups and the group are dropped before the user, since after setuid they
        // can no longer be changed. A failure exits 126, distinct from a failed exec's 127.
        if (switchUser && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
            _exit(126);
        // execvpe searches PATH for argv[0] and installs the prepared environment.
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out);
    close(err);
    // m_status stays -1 until the child is reaped, and stop returns that if even SIGKILL leaves it
    // unreaped.
    m_status = -1;
    // A failed fork leaves m_pid at -1 and gives false.
    return m_pid > 0;
}

// Polls waitpid with WNOHANG every 20 ms until the child is reaped or limitMs passes. A limit of 0
// checks once.
int ChildProcess::wait(int limitMs) {
    if (m_pid <= 0)
        return m_status;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            // Exit codes pass unchanged. A death by signal maps to 128 plus the signal number, so
            // SIGTERM (15) gives 143.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_status;
        }
        // -1 means still running. A reaped status is never negative, so the two cannot be
        // confused.
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool ChildProcess::running() {
    // wait(0) reaps a child that has already ended, so this also records its status.
    return m_pid > 0 && wait(0) == -1;
}

int ChildProcess::stop() {
    if (m_pid <= 0)
        return m_status;
    // SIGTERM first with up to 10 s to end, then SIGKILL and up to another 10 s.
    kill(m_pid, SIGTERM);
    if (wait(10000) == -1) {
        kill(m_pid, SIGKILL);
        wait(10000);
    }
    return m_status;
}

void ChildProcess::killNow() {
    if (m_pid <= 0)
        return;
    // Unlike stop, sends SIGKILL at once, so the process cannot handle a signal. It is still
    // reaped.
    kill(m_pid, SIGKILL);
    wait(10000);
}

ScratchDir::ScratchDir() {
    // VLC runs as another user and writes its log here.
    chmod(fn_sPath().c_str(), 0777);
}

bool inputMedia(const std::string& cacheDir, std::string& path, std::string& error) {
    // The clip is made once per cache folder and reused while the file exists.
    path = cacheDir + "/live_input_600s.wmv";
    if (std::filesystem::exists(path))
        return true;
    if (!onPath("ffmpeg")) {
        error = "ffmpeg is not installed (scripts/deps installs it)";
        return false;
    }
    // The pid in the partial name keeps processes making the clip at the same time from writing
    // the same file.
    const std::string partial = path + ".part" + std::to_string(getpid());
    // A 600 s test pattern with a 440 Hz tone, encoded as WMV2 video and WMA2 audio in an ASF
    // container.
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i "
        "sine=frequency=440:sample_rate=22050 -t 600 -c:v wmv2 -b:v 200k -c:a wmav2 -b:a 32k "
        "-f asf '" +
        partial + "'";
    if (std::system(command.c_str()) != 0) {
        error = "ffmpeg could not make the input media";
        return false;
    }
    // Tests running side by side may both make it; either copy is whole.
    std::filesystem::rename(partial, path);
    return true;
}

bool VlcOrigin::start(const std::string& media, uint16_t port, std::string& error) {
    if (!onPath("cvlc")) {
        error = "cvlc is not installed (scripts/deps installs vlc-bin vlc-plugin-base)";
        return false;
    }
    // The input is copied with mode 0644 and the home folder is made 0777, so the nobody user VLC
    // runs as can read the input and use that home. A later start finds the copy and skips this.
    const std::string copy = m_dir.file("input.wmv");
    if (!std::filesystem::exists(copy)) {
        std::filesystem::copy_file(media, copy);
        chmod(copy.c_str(), 0644);
        std::filesystem::create_directory(m_dir.file("home"));
        chmod(m_dir.file("home").c_str(), 0777);
    }
    m_port = port;
    // VLC serves the looped copy over MMSH at /live on the given port.
    const std::string sout =
        "#std{access=mmsh,mux=asfh,dst=127.0.0.1:" + std::to_string(port) + "/live}";
    if (!m_process.start({"cvlc", "-I", "dummy", "--loop", copy, "--sout", sout, "--sout-keep"},
                         m_dir.file("vlc.log"), m_dir.file("vlc.log"), "nobody",
                         m_dir.file("home"))) {
        error = "VLC could not be started";
        return false;
    }
    // Polls for up to 15 s until a TCP connection succeeds. The condition also ends early if VLC
    // exits, and the check below tells the two cases apart, adding the log to the error.
    bool up = fn_bWaitFor(
        [&] {
            int fd = fn_nConnectLoopback(port);
            if (fd >= 0)
                close(fd);
            return fd >= 0 || !m_process.running();
        },
        15000);
    if (!up || !m_process.running()) {
        error = "VLC did not serve 127.0.0.1:" + std::to_string(port) + ": " +
                fn_sReadFile(m_dir.file("vlc.log"));
        return false;
    }
    return true;
}

std::string VlcOrigin::url() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/live";
}

// Retries the fetch until a header comes back or limitMs passes. An empty string means none came.
std::string waitForOriginHeader(uint16_t port, int limitMs) {
    std::string header;
    fn_bWaitFor(
        [&] {
            header = fetchOriginHeader(port, "/live");
            return !header.empty();
        },
        limitMs);
    return header;
}

// The id is the 20-byte digest CSha1 computes over the header exactly as fetchOriginHeader returns
// it, 4-byte chunk prefix included.
std::string channelIdOf(const std::string& header) {
    uint8_t digest[20];
    CSha1::fn_vDigest(header.data(), header.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof(digest));
}

std::string fetchOriginHeader(uint16_t port, const std::string& path) {
    int fd = fn_nConnectLoopback(port);
    if (fd < 0)
        return std::string();
    fn_vSendAll(fd, "GET " + path +
                        " HTTP/1.0\r\nAccept: */*\r\nUser-Agent: NSPlayer/4.1.0.3856\r\n" +
                        "Host: 127.0.0.1:" + std::to_string(port) +
                        "\r\nPragma: no-cache,rate=1.000,stream-time=0,stream-offset=0:0," +
                        "request-context=1,max-duration=0\r\n\r\n");
    // The size and time limits, 1<<24 bytes and 5000 ms, are passed to fn_sRecvExact, and the
    // connection is closed after that one answer.
    std::string answer = fn_sRecvExact(fd, size_t{1} << 24, 5000);
    close(fd);
    // The body must start with a chunk marked '$' 'H' and a two-byte little-endian length. For
    // example, length bytes 0x10 0x02 give 528, the answer must reach body+8+528, and the result
    // is the 532 bytes starting at '$'.
    size_t body = answer.find("\r\n\r\n");
    if (body == std::string::npos || answer.size() < body + 8 || answer[body + 4] != '$' ||
        answer[body + 5] != 'H')
        return std::string();
    size_t length = static_cast<uint8_t>(answer[body + 6]) |
                    static_cast<size_t>(static_cast<uint8_t>(answer[body + 7])) << 8;
    if (answer.size() < body + 8 + length)
        return std::string();
    return answer.substr(body + 4, 4 + length);
}

// Sends a compact announce for rawHash and returns each listed peer's port in the tracker's order.
// The result is empty when the connection fails or no peers key appears.
std::vector<uint16_t> trackerPeerPorts(uint16_t trackerPort, const std::string& rawHash) {
    std::string hash;
    char hex[4];
    // Each raw byte is percent-encoded as %XX, so a 20-byte hash becomes 60 characters. hex holds
    // three characters plus the terminator.
    for (unsigned char c : rawHash) {
        std::snprintf(hex, sizeof(hex), "%%%02X", c);
        hash += hex;
    }
    std::vector<uint16_t> ports;
    int fd = fn_nConnectLoopback(trackerPort);
    if (fd < 0)
        return ports;
    fn_vSendAll(fd, "GET /announce?info_hash=" + hash +
                        "&peer_id=-E2E000-000000000000&port=1&uploaded=0&downloaded=0&left=0"
                        "&compact=1&numwant=50 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    std::string answer = fn_sRecvExact(fd, size_t{1} << 24, 5000);
    close(fd);
    // The bencoded key 5:peers is followed by a decimal length, a colon and that many bytes of
    // 6-byte entries, each four address bytes then a big-endian port. So 5:peers12: holds two
    // peers, and port bytes 0x1A 0xE1 give 6881.
    size_t key = answer.find("5:peers");
    if (key == std::string::npos)
        return ports;
    size_t colon = answer.find(':', key + 7);
    if (colon == std::string::npos)
        return ports;
    size_t count = std::strtoul(answer.c_str() + key + 7, nullptr, 10);
    // Stops at the declared length or the end of the received answer, whichever comes first, and
    // skips a partial entry.
    for (size_t at = colon + 1; at + 6 <= colon + 1 + count && at + 6 <= answer.size(); at += 6)
        ports.push_back(static_cast<uint16_t>(static_cast<uint8_t>(answer[at + 4]) << 8 |
                                              static_cast<uint8_t>(answer[at + 5])));
    return ports;
}

namespace {
// A node with its own data folder and listen port, telling peers 127.0.0.1 and
// reaching its program server there; `command` and its arguments follow.
bool startNode(ChildProcess& process, const ScratchDir& dir, const std::string& node, uint16_t port,
               uint16_t progServerPort, const std::vector<std::string>& command,
               std::string& error) {
    std::vector<std::string> args = {node,
                                     "--home",
                                     dir.path(),
                                     "--port",
                                     std::to_string(port),
                                     "--set",
                                     "MAIN:g_sLOCAL_IP=127.0.0.1",
                                     "--set",
                                     "PROGCLIENT:g_sPROGSERVER_ADDR=127.0.0.1",
                                     "--set",
                                     "PROGCLIENT:g_usPROGSERVER_PORT=" +
                                         std::to_string(progServerPort),
                                     "--set",
                                     "PROGCLIENT:g_nDEF_PEER_CONTACT_PERIOD=1000"};
    args.insert(args.end(), command.begin(), command.end());
    if (!process.start(args, dir.file("node.out"), dir.file("node.err"))) {
        error = "larkspur-node could not be started";
        return false;
    }
    return true;
}

std::string trackerUrl(uint16_t trackerPort) {
    return "http://127.0.0.1:" + std::to_string(trackerPort);
}
} // namespace

bool LiveSourceNode::start(const std::string& node, const std::string& originUrl,
                           uint16_t trackerPort, uint16_t progServerPort, const std::string& name,
                           std::string& error) {
    // fn_nFreeLoopbackPort picks a port free for TCP and UDP at this moment, and the node is told
    // to listen there.
    m_port = fn_nFreeLoopbackPort();
    return startNode(m_process, m_dir, node, m_port, progServerPort,
                     {"live-source", "--origin", originUrl, "--tracker", trackerUrl(trackerPort),
                      "--name", name},
                     error);
}

std::string LiveSourceNode::waitForLink(int limitMs) {
    std::string link;
    fn_bWaitFor(
        [&] {
            std::istringstream lines(fn_sReadFile(m_dir.file("node.out")));
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("lklive://", 0) == 0) {
                    link = line;
                    return true;
                }
            }
            return !m_process.running();
        },
        limitMs);
    return link;
}

bool LiveViewNode::start(const std::string& node, const std::string& hex, uint16_t trackerPort,
                         std::string& error) {
    m_port = fn_nFreeLoopbackPort();
    return startNode(
        m_process, m_dir, node, m_port, fn_nFreeLoopbackPort(),
        {"live-view", "lklive://" + hex + "/?name=E2E", "--tracker", trackerUrl(trackerPort)},
        error);
}

// Parses the last "packets N stubs M" in errors(), so packets 1200 stubs 3 gives 1200 and 3. If
// none is found or the counts do not parse, both outputs stay untouched and false is returned.
bool LiveViewNode::continuityCounts(uint64_t& packets, uint64_t& stubs) const {
    const std::string text = errors();
    const size_t at = text.rfind("packets ");
    unsigned long long data = 0, missing = 0;
    if (at == std::string::npos ||
        std::sscanf(text.c_str() + at, "packets %llu stubs %llu", &data, &missing) != 2)
        return false;
    packets = data;
    stubs = missing;
    return true;
}

// timeout ends ffmpeg after limitSeconds. ffmpeg reads `seconds` of the MMSH stream, decodes it to
// the null muxer and writes key=value progress lines to progress.txt.
bool FfmpegPlayer::start(uint16_t port, int seconds, int limitSeconds, std::string& error) {
    if (!onPath("ffmpeg") || !onPath("timeout")) {
        error = "ffmpeg or timeout is not installed (scripts/deps installs ffmpeg)";
        return false;
    }
    std::vector<std::string> args = {
        "timeout",   std::to_string(limitSeconds),
        "ffmpeg",    "-nostdin",
        "-v",        "error",
        "-i",        "mmsh://127.0.0.1:" + std::to_string(port) + "/live",
        "-t",        std::to_string(seconds),
        "-progress", m_dir.file("progress.txt"),
        "-nostats",  "-f",
        "null",      "-"};
    if (!m_process.start(args, m_dir.file("ffmpeg.out"), m_dir.file("ffmpeg.err"))) {
        error = "ffmpeg could not be started";
        return false;
    }
    return true;
}

// A player still running after limitMs is stopped, and stop's status is returned: 143 after
// SIGTERM, or 137 after SIGKILL.
int FfmpegPlayer::finish(int limitMs) {
    int status = m_process.wait(limitMs);
    return status == -1 ? m_process.stop() : status;
}

// Keeps the last out_time_us value, in microseconds, so out_time_us=12500000 gives 12.5. A missing
// file or no such line gives 0, and 12 skips the key's own characters.
double FfmpegPlayer::decodedSeconds() const {
    std::istringstream lines(fn_sReadFile(m_dir.file("progress.txt")));
    double seconds = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("out_time_us=", 0) == 0)
            seconds = std::strtod(line.c_str() + 12, nullptr) / 1e6;
    }
    return seconds;
}

namespace {
// Keeps the lines for which keep holds, each ending in a newline, even a last line that had none.
std::string linesWhere(const std::string& text,
                       const std::function<bool(const std::string&)>& keep) {
    std::istringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (keep(line))
            kept += line + "\n";
    }
    return kept;
}
} // namespace

std::string FfmpegPlayer::errors() const {
    // Everything ffmpeg wrote to standard error except lines containing warning:.
    return linesWhere(fn_sReadFile(m_dir.file("ffmpeg.err")), [](const std::string& line) {
        return line.find("warning:") == std::string::npos;
    });
}

std::string FfmpegPlayer::decodeErrors() const {
    // Dropping the first letter of the pattern matches both Error and error while decoding.
    return linesWhere(errors(), [](const std::string& line) {
        return line.find("rror while decoding") != std::string::npos ||
               line.find("Error at MB") != std::string::npos ||
               line.find("concealing") != std::string::npos;
    });
}

bool StuckPlayer::start(uint16_t port) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    // A 4096-byte receive buffer, set before connect so it applies to this connection, fills
    // quickly because this client never reads.
    int small = 4096;
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        return false;
    // Only the request is sent. Nothing is ever read back, so the stream piles up on the sending
    // side.
    fn_vSendAll(m_fd, "GET /live HTTP/1.0\r\nUser-Agent: NSPlayer/4.1.0.3856\r\nPragma: "
                      "stream-switch-count=2\r\n\r\n");
    return true;
}

StuckPlayer::~StuckPlayer() {
    // The socket is closed even when connect failed, since m_fd is set as soon as the socket is
    // made.
    if (m_fd >= 0)
        close(m_fd);
}

} // namespace le
