// Equipment of the live end-to-end tests: child processes, the generated input
// media, a VLC origin run as an unprivileged user, a larkspur-node live source,
// ffmpeg players, and plain-socket helpers for the origin header and the tracker.
#pragma once

#include "TestFiles.h"
#include "TestTempDir.h"

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace le {

// A child process, stopped (SIGTERM, then SIGKILL after a bounded wait) when the
// object goes.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Output goes to the files named (appended). `user`: run as that user (only
    // when this process is root) with HOME set to `home`.
    bool start(const std::vector<std::string>& args, const std::string& stdoutPath,
               const std::string& stderrPath, const std::string& user = "",
               const std::string& home = "");
    // Exit status after SIGTERM (or SIGKILL when it does not end in 10 s).
    int stop();
    // Ends the process at once with SIGKILL, as a crash would.
    void killNow();
    // Waits up to `limitMs` for the process to end; its exit status, or -1.
    int wait(int limitMs);
    bool running();

private:
    pid_t m_pid = -1;
    int m_status = -1;
};

// A test folder that every user may read and write, removed with its content.
class ScratchDir : public CTestTempDir {
public:
    ScratchDir();
    const std::string& path() const { return fn_sPath(); }
    std::string file(const std::string& name) const { return fn_sFile(name); }
};

// A 600 s wmv2/wmav2 ASF file made with ffmpeg once and kept in `cacheDir`.
bool inputMedia(const std::string& cacheDir, std::string& path, std::string& error);

// VLC streaming `media` in a loop as an MMS-over-HTTP origin on 127.0.0.1:port/live.
class VlcOrigin {
public:
    bool start(const std::string& media, uint16_t port, std::string& error);
    void stop() { m_process.stop(); }
    uint16_t port() const { return m_port; }
    std::string url() const;

private:
    ScratchDir m_dir;
    ChildProcess m_process;
    uint16_t m_port = 0;
};

// The "$H" frame the origin answers a describe request with; empty on failure.
std::string fetchOriginHeader(uint16_t port, const std::string& path);
// The origin's header on /live once it gives one within `limitMs`; empty otherwise.
std::string waitForOriginHeader(uint16_t port, int limitMs);
// The id of a channel published from that header: its SHA-1 digest, 20 raw bytes.
std::string channelIdOf(const std::string& header);

// Ports of the peers opentracker lists for the info-hash (announcing a peer of its
// own on port 1 to ask).
std::vector<uint16_t> trackerPeerPorts(uint16_t trackerPort, const std::string& rawHash);

// A larkspur-node live-source.
class LiveSourceNode {
public:
    bool start(const std::string& node, const std::string& originUrl, uint16_t trackerPort,
               uint16_t progServerPort, const std::string& name, std::string& error);
    // The lklive:// line of its standard output; empty when none came in time.
    std::string waitForLink(int limitMs);
    uint16_t port() const { return m_port; }
    std::string errors() const { return fn_sReadFile(m_dir.file("node.err")); }
    int stop() { return m_process.stop(); }

private:
    ScratchDir m_dir;
    ChildProcess m_process;
    uint16_t m_port = 0;
};

// A larkspur-node live-view of the channel `hex` (40 hex digits) through the tracker;
// nothing listens on its program server port, so its program records go nowhere.
class LiveViewNode {
public:
    bool start(const std::string& node, const std::string& hex, uint16_t trackerPort,
               std::string& error);
    uint16_t port() const { return m_port; }
    std::string errors() const { return fn_sReadFile(m_dir.file("node.err")); }
    // The data packets and stubs its last status line counted; false before one came.
    bool continuityCounts(uint64_t& packets, uint64_t& stubs) const;
    int stop() { return m_process.stop(); }
    void killNow() { m_process.killNow(); }

private:
    ScratchDir m_dir;
    ChildProcess m_process;
    uint16_t m_port = 0;
};

// ffmpeg reading mmsh://127.0.0.1:port/live for `seconds` of media into the null
// muxer, under a time limit.
class FfmpegPlayer {
public:
    bool start(uint16_t port, int seconds, int limitSeconds, std::string& error);
    // Waits for it to end: its exit status.
    int finish(int limitMs);
    // Media seconds it reported as written.
    double decodedSeconds() const;
    // Lines it printed at level error, warnings left out (a live stream joined
    // between key frames starts with one).
    std::string errors() const;
    // The lines among them that report media it could not decode.
    std::string decodeErrors() const;

private:
    ScratchDir m_dir;
    ChildProcess m_process;
};

// A player that connects, sends its request, and never reads.
class StuckPlayer {
public:
    bool start(uint16_t port);
    ~StuckPlayer();

private:
    int m_fd = -1;
};

} // namespace le
