/*
 * Drives a running listener over real loopback sockets. The listener holds each accepted
 * connection as pending while opening bytes arrive, then hands it to the first registered protocol
 * whose opening matches. That protocol's pool then reads the frames that follow. The tests also
 * cover dropping pending connections on a timeout, on too many unrecognised bytes, or when no
 * protocol could ever claim them. Further tests cover the cap of 1024 pending sockets, failures
 * while opening, and pools destroyed while an engine runs.
 */
#include "CListener.h"
#include "CTimeService.h"
#include "NetTestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
// Binds to loopback on port 0 so the system picks a free port, which is then read back for
// clients. The tests also call fn_vStop themselves before this destructor stops the listener
// again.
struct RunningListener {
    CListener listener;
    uint16_t port = 0;
    RunningListener() {
        listener.fn_vSetLocalAddress("127.0.0.1");
        EXPECT_TRUE(listener.fn_bOpen(0));
        port = listener.fn_usPort();
        EXPECT_TRUE(listener.fn_bStart());
    }
    ~RunningListener() { listener.fn_vStop(); }
};

// True when the peer closed (or reset) the far end of fd.
bool closedByPeer(int fd) {
    // The zero timeout makes this a non-blocking check. If the socket is readable, recv returning
    // 0 (end of stream) or a negative value (for example after a reset) counts as closed. If data
    // is waiting instead, one byte of it is consumed and the result is false.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0)
        return false;
    char byte;
    return recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}
} // namespace

// Both alpha and beta recognise the same opening, and the non-matching protocol is registered
// first. The winner therefore depends only on which matching protocol was registered earlier.
TEST(Listener, OffersGoToTheFirstRegisteredEngineThatRecognises) {
    struct Case {
        bool alphaFirst;
        const char* expectedTaker;
    };
    for (const Case& c : {Case{true, "alpha"}, Case{false, "beta"}}) {
        RunningListener running;
        CFrameProtocol alpha("HELO"), beta("HELO"), other("XXXX");
        running.listener.fn_vRegisterProtocol(&other);
        running.listener.fn_vRegisterProtocol(c.alphaFirst ? static_cast<CProtocol*>(&alpha)
                                                           : &beta);
        running.listener.fn_vRegisterProtocol(c.alphaFirst ? static_cast<CProtocol*>(&beta)
                                                           : &alpha);
        // Registering a protocol gives it the listener's local address and port.
        EXPECT_EQ(alpha.fn_sLocalAddress(), "127.0.0.1");
        EXPECT_EQ(alpha.fn_usLocalPort(), running.port);

        int client = fn_nConnectLoopback(running.port);
        ASSERT_GE(client, 0);
        fn_vSendAll(client, "HELO" + fn_sFrameBytes("hello"));
        CFrameProtocol& taker = c.alphaFirst ? alpha : beta;
        CFrameProtocol& passed = c.alphaFirst ? beta : alpha;
        ASSERT_TRUE(fn_bWaitFor([&] { return !taker.sink().frames().empty(); })) << c.expectedTaker;
        EXPECT_EQ(taker.sink().frames(), (std::vector<std::string>{"hello"}));
        EXPECT_EQ(taker.pool().fn_nGetConnectionCount(), 1);
        EXPECT_EQ(passed.pool().fn_nGetConnectionCount(), 0);
        EXPECT_EQ(other.pool().fn_nGetConnectionCount(), 0);
        // The pending connection leaves the listener without closing the socket.
        ASSERT_TRUE(fn_bWaitFor([&] { return running.listener.fn_nPendingCount() == 0; }));
        fn_vSendAll(client, fn_sFrameBytes("still open"));
        ASSERT_TRUE(fn_bWaitFor([&] { return taker.sink().frames().size() == 2; }));
        fn_vClose(client);
        running.listener.fn_vStop();
    }
}

// The opening is 6 bytes long. After the cuts at 2 and 5 it is still incomplete, so no connection
// may reach the pool yet. The read ending at 8 carries 2 bytes of the first frame along with the
// rest of the opening, and those bytes must reach the pool ahead of the remainder.
TEST(Listener, OpeningBytesOverSeveralReadsKeepTheirFollowersInOrder) {
    RunningListener running;
    CFrameProtocol engine("GOSSIP");
    running.listener.fn_vRegisterProtocol(&engine);
    int client = fn_nConnectLoopback(running.port);
    std::string frames = fn_sFrameBytes("one") + fn_sFrameBytes("two");
    std::string stream = "GOSSIP" + frames;
    const size_t cuts[] = {2, 5, 8, 12};
    size_t at = 0;
    for (size_t cut : cuts) {
        fn_vSendAll(client, stream.substr(at, cut - at));
        at = cut;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (cut < 6) {
            EXPECT_EQ(engine.pool().fn_nGetConnectionCount(), 0) << cut;
        }
    }
    fn_vSendAll(client, stream.substr(at));
    ASSERT_TRUE(fn_bWaitFor([&] { return engine.sink().frames().size() == 2; }));
    EXPECT_EQ(engine.sink().frames(), (std::vector<std::string>{"one", "two"}));
    fn_vClose(client);
    running.listener.fn_vStop();
}

// The adjustable clock replaces the time source, so the timeout is reached by advancing it, not by
// waiting.
TEST(Listener, UnrecognisedConnectionsAreDroppedAfter30SecondsOr64KiB) {
    CAdjustableClock clock;
    CTimeService::fn_pGet()->fn_vSetSource(&clock);
    {
        RunningListener running;
        CFrameProtocol engine("HELO");
        running.listener.fn_vRegisterProtocol(&engine);
        int idle = fn_nConnectLoopback(running.port);
        int flood = fn_nConnectLoopback(running.port);
        fn_vSendAll(idle, "NOPE");
        ASSERT_TRUE(fn_bWaitFor([&] { return running.listener.fn_nPendingCount() == 2; }));

        // 70 KiB is more than the 64 KiB allowed before recognition, so this connection is closed
        // without the clock moving.
        fn_vSendAll(flood, std::string(70 * 1024, 'f'));
        EXPECT_TRUE(fn_bWaitFor([&] { return closedByPeer(flood); }));
        EXPECT_TRUE(fn_bWaitFor([&] { return running.listener.fn_nPendingCount() == 1; }));

        // The total reaches 29000 ms here, short of 30 s, so the idle connection must survive.
        // Adding 1100 ms makes 30100 ms, past the limit.
        clock.fn_vAdvanceMillis(29000);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(closedByPeer(idle));
        clock.fn_vAdvanceMillis(1100);
        EXPECT_TRUE(fn_bWaitFor([&] { return closedByPeer(idle); }));
        EXPECT_TRUE(fn_bWaitFor([&] { return running.listener.fn_nPendingCount() == 0; }));
        EXPECT_EQ(engine.pool().fn_nGetConnectionCount(), 0);
        fn_vClose(idle);
        fn_vClose(flood);
        running.listener.fn_vStop();
    }
    // The clock source is cleared only after the listener has been destroyed at the end of the
    // block.
    CTimeService::fn_pGet()->fn_vSetSource(nullptr);
}

namespace {
// A frame engine that can tell bytes which will never open with its text.
class CPickyFrameProtocol : public CFrameProtocol {
public:
    explicit CPickyFrameProtocol(std::string opening)
        : CFrameProtocol(opening), m_sOpening(std::move(opening)) {}
    // Compares only as many bytes as both sides have. For "HEL", n is 3 and it matches a prefix of
    // "HELO". For "HELX", the fourth byte differs.
    bool fn_bMayClaim(const uint8_t* bytes, size_t length) override {
        const size_t n = std::min(length, m_sOpening.size());
        return m_sOpening.compare(0, n, reinterpret_cast<const char*>(bytes), n) == 0;
    }

private:
    std::string m_sOpening;
};
} // namespace

// A connection is dropped at once only when every registered protocol rules it out. The plain
// CFrameProtocol here never rules bytes out, so with it registered "NOPE" stays pending.
TEST(Listener, ConnectionsNoEngineWillEverTakeAreDroppedAtOnce) {
    struct Case {
        const char* sent;
        bool withLenientEngine; // one engine that cannot tell
        bool dropped;
    };
    const Case cases[] = {
        {"NOPE", false, true},
        {"HEL", false, false}, // may still become HELO
        {"HELX", false, true},
        {"NOPE", true, false}, // another engine might still take it
    };
    for (const Case& c : cases) {
        RunningListener running;
        CPickyFrameProtocol picky("HELO");
        CFrameProtocol lenient("ABCD");
        running.listener.fn_vRegisterProtocol(&picky);
        if (c.withLenientEngine)
            running.listener.fn_vRegisterProtocol(&lenient);
        int client = fn_nConnectLoopback(running.port);
        ASSERT_GE(client, 0);
        fn_vSendAll(client, c.sent);
        if (c.dropped) {
            EXPECT_TRUE(fn_bWaitFor([&] { return closedByPeer(client); }, 2000)) << c.sent;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_FALSE(closedByPeer(client)) << c.sent;
            EXPECT_EQ(running.listener.fn_nPendingCount(), 1) << c.sent;
        }
        fn_vClose(client);
        running.listener.fn_vStop();
    }
}

// Both ends of each of the 1025 connections live in this process, so the soft open-file limit is
// raised to 4096 when the hard limit allows it.
TEST(Listener, The1025thSocketIsRefusedAndTheProcessLivesOn) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 4096 && limit.rlim_max >= 4096) {
        limit.rlim_cur = 4096;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    ASSERT_GE(limit.rlim_cur, 4096u) << "needs 4096 open files";

    RunningListener running;
    testing::internal::CaptureStdout();
    std::vector<int> clients;
    for (int i = 0; i < 1025; ++i) {
        int fd = fn_nConnectLoopback(running.port);
        ASSERT_GE(fd, 0) << i;
        clients.push_back(fd);
        // Every 128 connections, the loop waits until the pending count has caught up, capped at
        // 1024, so that accepts keep pace with the clients.
        if (i % 128 == 127 || i == 1024) {
            ASSERT_TRUE(fn_bWaitFor(
                [&] { return running.listener.fn_nPendingCount() >= std::min(i + 1, 1024); }));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(running.listener.fn_nPendingCount(), 1024);
    std::string output = testing::internal::GetCapturedStdout();
    // The listener prints this message to standard output when it refuses a socket over the cap.
    EXPECT_NE(output.find("最大连接数已经超出1024,请更改basicconfig中的定义"), std::string::npos);
    int refused = 0;
    for (int fd : clients)
        refused += closedByPeer(fd) ? 1 : 0;
    EXPECT_EQ(refused, 1);

    // Room again once others leave: a new connection is taken in.
    for (int i = 0; i < 10; ++i)
        fn_vClose(clients[static_cast<size_t>(i)]);
    // After 10 clients close, the count drops to at most 1014. The late connection must then be
    // taken in, bringing the count to 1015.
    ASSERT_TRUE(fn_bWaitFor([&] { return running.listener.fn_nPendingCount() <= 1014; }));
    int late = fn_nConnectLoopback(running.port);
    ASSERT_TRUE(fn_bWaitFor([&] { return running.listener.fn_nPendingCount() == 1015; }));
    EXPECT_FALSE(closedByPeer(late));
    fn_vClose(late);
    for (size_t i = 10; i < clients.size(); ++i)
        fn_vClose(clients[i]);
    running.listener.fn_vStop();
}

TEST(Listener, OpenFailuresAndStopWithoutStart) {
    CListener never;
    never.fn_vStop(); // returns at once
    uint16_t port = 0;
    int taken = fn_nListenLoopback(port);
    CListener second;
    testing::internal::CaptureStderr();
    // Binding the wildcard on a port held on loopback without address reuse fails at bind.
    bool opened = second.fn_bOpen(port);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(opened);
    // The error output must show the bind failure and no listen attempt, so opening stops at the
    // first failed step.
    EXPECT_NE(errors.find("apr_socket_bind()->"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("apr_socket_listen()"), std::string::npos) << errors;
    fn_vClose(taken);
}

TEST(Listener, APoolDestroyedWhileItsEngineRunsIsNeverTickedAgain) {
    RunningListener running;
    CNetEngine engine;
    ASSERT_TRUE(engine.fn_vStartEngine());
    ASSERT_TRUE(engine.fn_vStartMonitor());
    // Pools that accept for the listener join the running engine and are destroyed
    // while its threads run; the sanitizers see a tick that runs into one of them.
    for (int round = 0; round < 20; ++round) {
        auto pool = std::make_unique<CListenerPool>(&engine, &running.listener);
        ASSERT_TRUE(engine.fn_bAddPool(pool.get()));
        ASSERT_EQ(engine.fn_nGetPoolCount(), 1);
        // A sleep of 0 to 2 ms varies where in the engine's cycle each pool is destroyed.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3));
        pool.reset();
        EXPECT_EQ(engine.fn_nGetPoolCount(), 0);
    }
    engine.fn_vStopMonitor();
    engine.fn_vStopEngine();
}
