// Network core benchmarks:
//  1. one CConnection pair moving 1 GiB over loopback in 8 KiB frames, against a
//     plain blocking socket pair moving the same bytes; prints the ratio ours/plain;
//  2. the idle cost of one engine with a pool and 0, then 200 idle connections, in
//     CPU seconds per minute.
#include "CBufferGuard.h"
#include "CByteBuffer.h"
#include "CListener.h"
#include "CPlatformFactory.h"
#include "FrameProtocol.h"
#include "LoopbackSockets.h"
#include "NetBuffers.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// FRAMES = 2^30 / 8192 = 131 072 frames.
constexpr uint64_t TOTAL_BYTES = uint64_t{1} << 30;
constexpr size_t FRAME = 8192;
constexpr uint64_t FRAMES = TOTAL_BYTES / FRAME;
// The sender waits while 8 MiB or more is queued, so the send buffer never grows toward the full 1
// GiB.
constexpr size_t SEND_QUEUE_LIMIT = 8 << 20;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A setup step the figures depend on: the benchmark stops when it fails.
void require(bool ok, const char* what) {
    if (ok)
        return;
    std::fprintf(stderr, "bench_net: %s failed\n", what);
    std::exit(1);
}

// User plus system CPU time of the whole process, across all its threads.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Returns payload bytes per second. Timing ends only when the receiver has counted all
// TOTAL_BYTES, so bytes still queued on the sender are included in the time.
double ourThroughput() {
    CListener listener;
    listener.fn_vSetLocalAddress("127.0.0.1");
    require(listener.fn_bOpen(0), "opening the listener");
    require(listener.fn_bStart(), "starting the listener");
    CFrameProtocol receiver("BNCH");
    receiver.sink().bKeepFrames = false;
    listener.fn_vRegisterProtocol(&receiver);

    FrameSink senderSink;
    CNetEngine engine;
    CFramePool pool(&engine, &senderSink);
    engine.fn_vStartEngine();
    engine.fn_vStartMonitor();
    CConnection* connection = pool.fn_pCreateConnection();
    require(connection->fn_bConnect("127.0.0.1", listener.fn_usPort()), "connecting");
    pool.fn_vAddConnection(connection);
    // Polls every millisecond until the sender's sink reports the connection, before anything is
    // sent.
    while (senderSink.nConnected == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The same four letters the receiver was built with are sent ahead of any frame.
    CSendBufferGuard(*connection).fn_pBuffer()->fn_bAppendText("BNCH");

    // One packet is sent FRAMES times and released once after the loop.
    FramePacket* packet = fn_pMakeFrame(std::string(FRAME, 'x'));
    auto start = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < FRAMES; ++i) {
        while (true) {
            // The guard lives only for this length read, so the engine can drain the buffer while
            // this thread sleeps.
            const size_t queued = CSendBufferGuard(*connection).fn_pBuffer()->fn_nLength();
            if (queued < SEND_QUEUE_LIMIT)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        connection->fn_bSendPacket(packet);
    }
    while (receiver.sink().nFrameBytes < TOTAL_BYTES)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    double elapsed = seconds(start);
    packet->fn_vRelease();
    engine.fn_vStopMonitor();
    engine.fn_vStopEngine();
    listener.fn_vStop();
    return static_cast<double>(TOTAL_BYTES) / elapsed;
}

// Sends the same frames with a 4-byte big-endian length prefix: 131 072 × 8 196 bytes on the wire.
// The result counts only the 2^30 payload bytes, as ourThroughput does.
double plainThroughput() {
    uint16_t port = 0;
    int listenFd = fn_nListenLoopback(port, 512);
    int sender = fn_nConnectLoopback(port);
    // The accept succeeds because the listen backlog already holds the pending connection.
    int receiver = accept(listenFd, nullptr, nullptr);
    std::string frame(4 + FRAME, 'x');
    uint32_t length = htonl(FRAME);
    std::memcpy(frame.data(), &length, 4);
    const uint64_t wireBytes = FRAMES * frame.size();
    auto start = std::chrono::steady_clock::now();
    // Reading runs on its own thread; without it, send would block for good once the loopback
    // buffers fill.
    std::thread reader([&] {
        std::vector<char> chunk(65536);
        uint64_t got = 0;
        while (got < wireBytes) {
            ssize_t n = recv(receiver, chunk.data(), chunk.size(), 0);
            if (n <= 0)
                break;
            got += static_cast<uint64_t>(n);
        }
    });
    for (uint64_t i = 0; i < FRAMES; ++i) {
        size_t sent = 0;
        while (sent < frame.size()) {
            ssize_t n = send(sender, frame.data() + sent, frame.size() - sent, 0);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
    }
    reader.join();
    double elapsed = seconds(start);
    close(sender);
    close(receiver);
    close(listenFd);
    return static_cast<double>(TOTAL_BYTES) / elapsed;
}

// The peers are raw accepted sockets that stay open and silent. Example: 0.05 CPU seconds used
// over a 10 s window gives 0.05 / 10 × 60 = 0.3 CPU s/min.
double idleCpuPerMinute(int connections, double window) {
    uint16_t port = 0;
    int listenFd = fn_nListenLoopback(port, 512);
    FrameSink sink;
    CNetEngine engine;
    CFramePool pool(&engine, &sink);
    engine.fn_vStartEngine();
    engine.fn_vStartMonitor();
    std::vector<int> peers;
    for (int i = 0; i < connections; ++i) {
        CConnection* connection = pool.fn_pCreateConnection();
        require(connection->fn_bConnect("127.0.0.1", port), "connecting");
        pool.fn_vAddConnection(connection);
        peers.push_back(accept(listenFd, nullptr, nullptr));
    }
    while (pool.fn_nGetConnectionCount() < connections)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The 500 ms pause keeps the connection setup out of the measured CPU time.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double cpuStart = cpuSeconds();
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(window));
    double perMinute = (cpuSeconds() - cpuStart) / seconds(start) * 60.0;
    engine.fn_vStopMonitor();
    engine.fn_vStopEngine();
    for (int fd : peers)
        close(fd);
    close(listenFd);
    return perMinute;
}
} // namespace

int main() {
    // The runtime and network buffers must exist before any engine or connection is made.
    require(CPlatformFactory::fn_rGet().fn_bInitRuntime(), "starting the runtime");
    fn_vCreateNetBuffers();

    double plain = plainThroughput();
    double ours = ourThroughput();
    std::printf("loopback 1 GiB in 8 KiB frames: ours %.0f MB/s, plain blocking sockets %.0f MB/s, "
                "ratio ours/plain %.2f (goal >= 0.5)\n",
                ours / 1e6, plain / 1e6, ours / plain);

    // The 0-connection run gives the engine's baseline, so the difference at 200 is the cost of
    // the idle connections.
    double idle0 = idleCpuPerMinute(0, 10.0);
    double idle200 = idleCpuPerMinute(200, 10.0);
    std::printf("idle engine: %.2f CPU s/min with 0 connections, %.2f CPU s/min with 200\n", idle0,
                idle200);
    return 0;
}
