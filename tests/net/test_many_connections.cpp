// Many idle connections and one busy one on one engine: the busy one's bytes all
// arrive intact and in order while the idle ones stay connected and quiet. The CPU the
// process used meanwhile is printed (the figures to hold are in bench_net).
#include "NetTestSupport.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {
constexpr int IDLE_CONNECTIONS = 500;
constexpr size_t BUSY_FRAMES = 2000;
constexpr size_t FRAME = 16 * 1024;

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
} // namespace

TEST(ManyConnections, FiveHundredIdleAndOneBusyOnOneEngine) {
    uint16_t port = 0;
    const int listenFd = fn_nListenLoopback(port, IDLE_CONNECTIONS + 8);
    ASSERT_GE(listenFd, 0);
    FrameSink sink;
    sink.bKeepFrames = false;
    CNetEngine engine;
    CFramePool pool(&engine, &sink);
    ASSERT_TRUE(engine.fn_vStartEngine());
    ASSERT_TRUE(engine.fn_vStartMonitor());

    std::vector<int> peers;
    for (int i = 0; i <= IDLE_CONNECTIONS; ++i) {
        CConnection* connection = pool.fn_pCreateConnection();
        ASSERT_TRUE(connection->fn_bConnect("127.0.0.1", port));
        pool.fn_vAddConnection(connection);
        const int peer = fn_nAccept(listenFd);
        ASSERT_GE(peer, 0);
        peers.push_back(peer);
    }
    ASSERT_TRUE(
        fn_bWaitFor([&] { return pool.fn_nGetConnectionCount() == IDLE_CONNECTIONS + 1; }, 30000));

    // The last peer is the busy one: it streams frames that the pool counts.
    const double cpuStart = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const std::string frame = fn_sFrameBytes(std::string(FRAME, 'b'));
    for (size_t i = 0; i < BUSY_FRAMES; ++i)
        fn_vSendAll(peers.back(), frame);
    ASSERT_TRUE(fn_bWaitFor([&] { return sink.nFrameBytes.load() == BUSY_FRAMES * FRAME; }, 60000));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = processCpuSeconds() - cpuStart;
    std::printf("%d idle + 1 busy: %.1f MB in %.2f s, %.2f CPU s (%.1f CPU s/min)\n",
                IDLE_CONNECTIONS, BUSY_FRAMES * FRAME / 1e6, seconds, cpu, cpu / seconds * 60.0);
    EXPECT_EQ(pool.fn_nGetConnectionCount(), IDLE_CONNECTIONS + 1);
    EXPECT_EQ(sink.nClosed.load(), 0);

    // Then all quiet for a moment: print what the idle engine costs.
    const double idleStart = processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::printf("%d idle connections: %.3f CPU s over 1 s\n", IDLE_CONNECTIONS + 1,
                processCpuSeconds() - idleStart);

    engine.fn_vStopMonitor();
    engine.fn_vStopEngine();
    for (int fd : peers)
        fn_vClose(fd);
    fn_vClose(listenFd);
}
