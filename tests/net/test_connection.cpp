#include "CBufferGuard.h"
#include "CByteBuffer.h"
#include "CTimeService.h"
#include "NetBuffers.h"
#include "NetTestSupport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace {
// An outgoing frame connection to a plain peer socket, driven by hand (no engine).
class DirectConnection : public ::testing::Test {
protected:
    void SetUp() override {
        uint16_t port = 0;
        m_nListen = fn_nListenLoopback(port);
        ASSERT_GE(m_nListen, 0);
        m_pConn = new CFrameConnection(&m_cPool, &m_cSink);
        ASSERT_TRUE(m_pConn->fn_bConnect("127.0.0.1", port));
        m_nPeer = fn_nAccept(m_nListen);
        ASSERT_GE(m_nPeer, 0);
        ASSERT_TRUE(
            fn_bWaitFor([&] { return m_pConn->fn_eCheckConnect() == ConnectResult::Connected; }));
        EXPECT_EQ(m_cSink.nConnected.load(), 1);
    }
    void TearDown() override {
        m_pConn->fn_vDestroy();
        fn_vClose(m_nPeer);
        fn_vClose(m_nListen);
    }
    // Reads until the connection has decoded `frames` frames in total.
    void readUntil(size_t frames) {
        ASSERT_TRUE(fn_bWaitFor([&] {
            EXPECT_TRUE(m_pConn->fn_bOnRead());
            return m_cSink.frames().size() >= frames;
        }));
    }

    FrameSink m_cSink;
    CFramePool m_cPool{nullptr, &m_cSink};
    CFrameConnection* m_pConn = nullptr;
    int m_nListen = -1;
    int m_nPeer = -1;
};
} // namespace

TEST_F(DirectConnection, TwoFramesInOneReceiveAreHandledInOrder) {
    fn_vSendAll(m_nPeer, fn_sFrameBytes("first") + fn_sFrameBytes("second"));
    readUntil(2);
    EXPECT_EQ(m_cSink.frames(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(DirectConnection, AFrameSplitOverTwoReceivesIsHandledAfterTheSecond) {
    std::string bytes = fn_sFrameBytes(std::string(5000, 'q'));
    fn_vSendAll(m_nPeer, bytes.substr(0, 2));
    // Wait until those two bytes sit in the receive buffer, then check nothing decoded.
    ASSERT_TRUE(fn_bWaitFor([&] {
        EXPECT_TRUE(m_pConn->fn_bOnRead());
        return CRecvBufferGuard(*m_pConn).fn_pBuffer()->fn_nLength() == 2;
    }));
    EXPECT_TRUE(m_cSink.frames().empty());
    fn_vSendAll(m_nPeer, bytes.substr(2, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(m_pConn->fn_bOnRead());
    EXPECT_TRUE(m_cSink.frames().empty());
    fn_vSendAll(m_nPeer, bytes.substr(3002));
    readUntil(1);
    ASSERT_EQ(m_cSink.frames().size(), 1u);
    EXPECT_EQ(m_cSink.frames()[0], std::string(5000, 'q'));
}

TEST_F(DirectConnection, APartialSendLeavesExactlyTheUnsentTail) {
    // Far more than the socket buffers take while the peer does not read.
    std::string payload(24 << 20, '\0');
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>((i * 131) >> 7);
    FramePacket* packet = fn_pMakeFrame(payload);
    ASSERT_TRUE(m_pConn->fn_bSendPacket(packet));
    packet->fn_vRelease();
    const std::string wire = fn_sFrameBytes(payload);

    ASSERT_TRUE(m_pConn->fn_bOnWrite());
    {
        CSendBufferGuard guard(*m_pConn);
        const size_t left = guard.fn_pBuffer()->fn_nLength();
        ASSERT_GT(left, 0u);
        ASSERT_LT(left, wire.size());
        EXPECT_EQ(
            std::memcmp(guard.fn_pBuffer()->fn_pData(), wire.data() + (wire.size() - left), left),
            0);
    }

    // The peer drains; further write steps continue with the tail, in order.
    std::string received;
    std::thread drain([&] { received = fn_sRecvExact(m_nPeer, wire.size(), 30000); });
    ASSERT_TRUE(fn_bWaitFor(
        [&] {
            EXPECT_TRUE(m_pConn->fn_bOnWrite());
            return CSendBufferGuard(*m_pConn).fn_pBuffer()->fn_nLength() == 0;
        },
        30000));
    drain.join();
    EXPECT_TRUE(received == wire);
}

TEST_F(DirectConnection, StateRulesForConnectMoveAndClose) {
    // A second connect on an open connection is refused without touching the socket.
    apr_socket_t* socket = m_pConn->fn_pGetSocket();
    EXPECT_FALSE(m_pConn->fn_bConnect("127.0.0.1", 1));
    EXPECT_EQ(m_pConn->fn_pGetSocket(), socket);

    // A move from a connection whose open flag is clear is refused.
    CFrameConnection* target = new CFrameConnection(&m_cPool, &m_cSink);
    CFrameConnection* closed = new CFrameConnection(&m_cPool, &m_cSink);
    EXPECT_FALSE(target->fn_bMoveFrom(closed));
    closed->fn_vDestroy();

    // After fn_vClose the next read reports the connection dead.
    m_pConn->fn_vClose();
    EXPECT_FALSE(m_pConn->fn_bOnRead());
    EXPECT_FALSE(m_pConn->fn_bSendPacket(nullptr));
    target->fn_vDestroy();
}

TEST_F(DirectConnection, PeerCloseEndsTheConnection) {
    fn_vSendAll(m_nPeer, fn_sFrameBytes("last words"));
    fn_vClose(m_nPeer);
    m_nPeer = -1;
    ASSERT_TRUE(fn_bWaitFor([&] { return !m_pConn->fn_bOnRead(); }));
    EXPECT_EQ(m_cSink.frames(), (std::vector<std::string>{"last words"}));
    EXPECT_FALSE(m_pConn->fn_bIsOpen());
}

TEST(ConnectFailures, UnresolvableAndRefusedConnects) {
    FrameSink sink;
    CFramePool pool(nullptr, &sink);
    CFrameConnection* bad = new CFrameConnection(&pool, &sink);
    EXPECT_FALSE(bad->fn_bConnect("no-such-host.invalid", 80));
    bad->fn_vDestroy();

    // A refused loopback connect is reported failed, never connected.
    uint16_t port = 0;
    int fd = fn_nListenLoopback(port);
    fn_vClose(fd);
    CFrameConnection* refused = new CFrameConnection(&pool, &sink);
    if (refused->fn_bConnect("127.0.0.1", port)) {
        ConnectResult result = ConnectResult::Pending;
        ASSERT_TRUE(fn_bWaitFor(
            [&] { return (result = refused->fn_eCheckConnect()) != ConnectResult::Pending; }));
        EXPECT_EQ(result, ConnectResult::Failed);
        EXPECT_EQ(refused->fn_eState(), ConnectionState::Ended);
        EXPECT_EQ(refused->fn_eEndReason(), ConnectionEnd::Error);
    }
    EXPECT_EQ(sink.nConnected.load(), 0);
    refused->fn_vDestroy();
}

namespace {
// A running engine with one frame pool.
struct EngineWithPool {
    FrameSink sink;
    CNetEngine engine;
    CFramePool pool{&engine, &sink};
    EngineWithPool() {
        engine.fn_vStartEngine();
        engine.fn_vStartMonitor();
    }
    ~EngineWithPool() {
        engine.fn_vStopMonitor();
        engine.fn_vStopEngine();
    }
};
} // namespace

TEST(EngineConnection, AHandlerSendsOnItsOwnConnection) {
    EngineWithPool server;
    server.sink.bEcho = true;
    uint16_t port = 0;
    int listenFd = fn_nListenLoopback(port);
    CConnection* conn = server.pool.fn_pCreateConnection();
    ASSERT_TRUE(conn->fn_bConnect("127.0.0.1", port));
    server.pool.fn_vAddConnection(conn);
    int peer = fn_nAccept(listenFd);
    ASSERT_TRUE(fn_bWaitFor([&] { return server.pool.fn_nGetConnectionCount() == 1; }));

    std::string frames = fn_sFrameBytes("ping") + fn_sFrameBytes(std::string(100000, 'p'));
    fn_vSendAll(peer, frames);
    EXPECT_EQ(fn_sRecvExact(peer, frames.size()), frames);
    EXPECT_EQ(server.sink.nRecvLockFreeInHandler.load(), 2);

    // The peer's close removes the connection within a few passes.
    fn_vClose(peer);
    ASSERT_TRUE(fn_bWaitFor([&] { return server.pool.fn_nGetConnectionCount() == 0; }));
    EXPECT_EQ(server.sink.nClosed.load(), 1);
    fn_vClose(listenFd);
}

TEST(EngineConnection, AConnectThatNeverCompletesIsDroppedAfter15Seconds) {
    // A listener with a full accept queue drops further handshakes, so a connect
    // to it stays in progress.
    uint16_t port = 0;
    int listenFd = fn_nListenLoopback(port, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        fillers.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    CAdjustableClock clock;
    CTimeService::fn_pGet()->fn_vSetSource(&clock);
    {
        EngineWithPool client;
        CConnection* conn = client.pool.fn_pCreateConnection();
        ASSERT_TRUE(conn->fn_bConnect("127.0.0.1", port));
        client.pool.fn_vAddConnection(conn);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(client.pool.fn_nGetPendingCount(), 1) << "the connect was expected to hang";
        clock.fn_vAdvanceMillis(14000);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(client.pool.fn_nGetPendingCount(), 1);
        clock.fn_vAdvanceMillis(1100);
        EXPECT_TRUE(fn_bWaitFor([&] { return client.pool.fn_nGetPendingCount() == 0; }));
        EXPECT_EQ(client.sink.nConnected.load(), 0);
        EXPECT_EQ(client.sink.nClosed.load(), 1);
        EXPECT_EQ(client.pool.fn_nGetConnectionCount(), 0);
    }
    CTimeService::fn_pGet()->fn_vSetSource(nullptr);
    for (int fd : fillers)
        fn_vClose(fd);
    fn_vClose(listenFd);
}

namespace {
// Connects one frame connection of `pool` to a fresh loopback peer and checks an echo
// through it; returns the peer socket (the caller closes it).
int echoThrough(CFramePool& pool, FrameSink& sink, int listenFd, uint16_t port,
                const std::string& text) {
    sink.bEcho = true;
    CConnection* conn = pool.fn_pCreateConnection();
    EXPECT_TRUE(conn->fn_bConnect("127.0.0.1", port));
    pool.fn_vAddConnection(conn);
    const int peer = fn_nAccept(listenFd);
    const std::string frame = fn_sFrameBytes(text);
    fn_vSendAll(peer, frame);
    EXPECT_EQ(fn_sRecvExact(peer, frame.size()), frame);
    return peer;
}
} // namespace

TEST(EngineBasics, PoolsJoinAndLeaveARunningEngine) {
    CNetEngine engine;
    ASSERT_TRUE(engine.fn_vStartEngine());
    ASSERT_TRUE(engine.fn_vStartMonitor());
    uint16_t port = 0;
    const int listenFd = fn_nListenLoopback(port);
    // One pool stays for the whole test and keeps traffic going meanwhile.
    FrameSink steadySink;
    CFramePool steady(&engine, &steadySink);
    ASSERT_TRUE(engine.fn_bAddPool(&steady));
    const int steadyPeer = echoThrough(steady, steadySink, listenFd, port, "steady");
    std::atomic<bool> stop{false};
    std::thread traffic([&] {
        const std::string frame = fn_sFrameBytes("tick");
        while (!stop) {
            fn_vSendAll(steadyPeer, frame);
            if (fn_sRecvExact(steadyPeer, frame.size()) != frame)
                break;
        }
    });
    // Pools come and go while the engine runs; each one that joined serves traffic,
    // and destroying one with live connections leaves nothing the threads still call.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        FrameSink sink;
        int peer = -1;
        {
            auto pool = std::make_unique<CFramePool>(&engine, &sink);
            // Built on a running engine, it joins once constructed.
            EXPECT_EQ(engine.fn_nGetPoolCount(), 1);
            ASSERT_TRUE(engine.fn_bAddPool(pool.get()));
            EXPECT_EQ(engine.fn_nGetPoolCount(), 2);
            peer = echoThrough(*pool, sink, listenFd, port, "round " + std::to_string(round));
            EXPECT_EQ(pool->fn_nGetConnectionCount(), 1);
        }
        EXPECT_EQ(engine.fn_nGetPoolCount(), 1);
        EXPECT_EQ(sink.nClosed.load(), 1);
        // The connection was closed with its pool: the peer sees the end.
        char byte = 0;
        pollfd readable{peer, POLLIN, 0};
        EXPECT_EQ(poll(&readable, 1, 5000), 1);
        EXPECT_EQ(recv(peer, &byte, 1, 0), 0);
        fn_vClose(peer);
    }
    stop = true;
    traffic.join();
    EXPECT_EQ(steady.fn_nGetConnectionCount(), 1);
    EXPECT_EQ(steadySink.nClosed.load(), 0);
    engine.fn_vStopMonitor();
    engine.fn_vStopEngine();
    fn_vClose(steadyPeer);
    fn_vClose(listenFd);
}

TEST(EngineBasics, APoolLeavesAStoppedEngineAtOnce) {
    CNetEngine engine;
    FrameSink sink;
    CFramePool pool(&engine, &sink);
    EXPECT_EQ(engine.fn_nGetPoolCount(), 1);
    pool.fn_vLeaveEngine();
    EXPECT_EQ(engine.fn_nGetPoolCount(), 0);
    EXPECT_EQ(pool.fn_pGetEngine(), nullptr);
    EXPECT_FALSE(engine.fn_bAddPool(nullptr));
    // A pool built for another engine cannot join: its sockets would sit in the
    // other engine's poll set.
    CNetEngine other;
    CFramePool foreign(&other, &sink);
    EXPECT_FALSE(engine.fn_bAddPool(&foreign));
    EXPECT_EQ(engine.fn_nGetPoolCount(), 0);
}

TEST(ConnectionLifetime, APlainDeleteGivesTheBuffersBack) {
    uint16_t port = 0;
    int listenFd = fn_nListenLoopback(port);
    FrameSink sink;
    CFramePool pool(nullptr, &sink);
    CFrameConnection* probe = new CFrameConnection(&pool, &sink);
    ASSERT_TRUE(probe->fn_bConnect("127.0.0.1", port)); // warms the list
    delete probe;
    size_t freeBefore = g_pConnectionBufferList->fn_nFreeCount();
    CFrameConnection* conn = new CFrameConnection(&pool, &sink);
    ASSERT_TRUE(conn->fn_bConnect("127.0.0.1", port));
    EXPECT_EQ(g_pConnectionBufferList->fn_nFreeCount(), freeBefore - 2);
    delete conn; // the caller's way out for a connection never added to a pool
    EXPECT_EQ(g_pConnectionBufferList->fn_nFreeCount(), freeBefore);
    fn_vClose(listenFd);
}

TEST_F(DirectConnection, APeerResetWhileWeSendEndsOnlyTheConnection) {
    linger hard{1, 0}; // close with a reset
    setsockopt(m_nPeer, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    fn_vClose(m_nPeer);
    m_nPeer = -1;
    FramePacket* packet = fn_pMakeFrame(std::string(1 << 20, 'r'));
    bool alive = true;
    for (int i = 0; i < 50 && alive; ++i) {
        m_pConn->fn_bSendPacket(packet);
        alive = m_pConn->fn_bOnWrite();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    packet->fn_vRelease();
    EXPECT_FALSE(alive); // reported as a send error; the process is still here
}

TEST_F(DirectConnection, AHandlerThatRefusesAPacketEndsTheConnection) {
    m_cSink.bRefuse = true;
    fn_vSendAll(m_nPeer, fn_sFrameBytes("first") + fn_sFrameBytes("second"));
    ASSERT_TRUE(fn_bWaitFor([&] { return !m_pConn->fn_bOnRead(); }));
    // Nothing after the refused packet is handled, and the peer sees the close.
    EXPECT_EQ(m_cSink.frames(), std::vector<std::string>{"first"});
    EXPECT_FALSE(m_pConn->fn_bIsOpen());
    pollfd readable{m_nPeer, POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, 5000), 1);
    char byte = 0;
    EXPECT_EQ(recv(m_nPeer, &byte, 1, 0), 0);
}

TEST(ConnectionLifetime, OnlyConnectionsDestroyedWithTheirPoolSeeItClosing) {
    uint16_t port = 0;
    const int listenFd = fn_nListenLoopback(port);
    FrameSink sink;
    {
        CFramePool pool(nullptr, &sink);
        CConnection* dropped = pool.fn_pCreateConnection();
        ASSERT_TRUE(dropped->fn_bConnect("127.0.0.1", port));
        dropped->fn_vDestroy();
        EXPECT_EQ(sink.nClosed.load(), 1);
        EXPECT_EQ(sink.nClosedWithPool.load(), 0);
        CConnection* held = pool.fn_pCreateConnection();
        ASSERT_TRUE(held->fn_bConnect("127.0.0.1", port));
        pool.fn_vAddConnection(held);
        EXPECT_FALSE(pool.fn_bIsClosing());
    }
    EXPECT_EQ(sink.nClosed.load(), 2);
    EXPECT_EQ(sink.nClosedWithPool.load(), 1);
    fn_vClose(listenFd);
}

namespace {
// How a test ends an engine-driven connection, and the reason its close handler must see.
struct EndCase {
    const char* name;
    ConnectionEnd expected;
    std::function<void(int peer, CConnection* conn, FrameSink& sink)> end;
};

void resetPeer(int peer) {
    linger hard{1, 0}; // close with a reset
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    fn_vClose(peer);
}
} // namespace

TEST(ConnectionEnd, TheCloseHandlerSeesWhyTheConnectionEnded) {
    const std::vector<EndCase> cases = {
        {"peer closes in order", ConnectionEnd::PeerClosed,
         [](int peer, CConnection*, FrameSink&) { fn_vClose(peer); }},
        {"peer sends a frame, then closes", ConnectionEnd::PeerClosed,
         [](int peer, CConnection*, FrameSink&) {
             fn_vSendAll(peer, fn_sFrameBytes("bye"));
             fn_vClose(peer);
         }},
        {"peer resets", ConnectionEnd::Error,
         [](int peer, CConnection*, FrameSink&) { resetPeer(peer); }},
        {"we close it", ConnectionEnd::Local,
         [](int peer, CConnection* conn, FrameSink&) {
             conn->fn_vClose();
             // Our side's close reaches the peer as an end of stream.
             pollfd readable{peer, POLLIN, 0};
             EXPECT_EQ(poll(&readable, 1, 5000), 1);
             fn_vClose(peer);
         }},
        {"a handler refuses a packet", ConnectionEnd::Local,
         [](int peer, CConnection*, FrameSink& sink) {
             sink.bRefuse = true;
             fn_vSendAll(peer, fn_sFrameBytes("no"));
             pollfd readable{peer, POLLIN, 0};
             EXPECT_EQ(poll(&readable, 1, 5000), 1);
             fn_vClose(peer);
         }},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineWithPool client;
        uint16_t port = 0;
        const int listenFd = fn_nListenLoopback(port);
        CConnection* conn = client.pool.fn_pCreateConnection();
        ASSERT_TRUE(conn->fn_bConnect("127.0.0.1", port));
        EXPECT_EQ(conn->fn_eEndReason(), ConnectionEnd::None);
        client.pool.fn_vAddConnection(conn);
        const int peer = fn_nAccept(listenFd);
        ASSERT_TRUE(fn_bWaitFor([&] { return client.pool.fn_nGetConnectionCount() == 1; }));
        c.end(peer, conn, client.sink);
        ASSERT_TRUE(fn_bWaitFor([&] { return client.sink.nClosed.load() == 1; }));
        EXPECT_EQ(client.sink.ends(), std::vector<ConnectionEnd>{c.expected});
        fn_vClose(listenFd);
    }
}

TEST(ConnectionEnd, AConnectThatFailsEndsWithAnError) {
    uint16_t port = 0;
    fn_vClose(fn_nListenLoopback(port)); // nothing listens there any more
    EngineWithPool client;
    CConnection* conn = client.pool.fn_pCreateConnection();
    if (!conn->fn_bConnect("127.0.0.1", port)) {
        conn->fn_vDestroy(); // refused at once: nothing reached the pool
        EXPECT_EQ(client.sink.ends(), std::vector<ConnectionEnd>{ConnectionEnd::None});
        return;
    }
    client.pool.fn_vAddConnection(conn);
    ASSERT_TRUE(fn_bWaitFor([&] { return client.sink.nClosed.load() == 1; }));
    EXPECT_EQ(client.sink.ends(), std::vector<ConnectionEnd>{ConnectionEnd::Error});
    EXPECT_EQ(client.sink.nConnected.load(), 0);
}

TEST_F(DirectConnection, AnOutgoingConnectionMovesAndOutlivesItsSource) {
    CFrameConnection* target = new CFrameConnection(&m_cPool, &m_cSink);
    ASSERT_TRUE(target->fn_bMoveFrom(m_pConn));
    EXPECT_EQ(m_pConn->fn_eState(), ConnectionState::MovedOut);
    EXPECT_EQ(m_pConn->fn_pGetSocket(), nullptr);
    EXPECT_TRUE(target->fn_bIsOutgoing());
    // A moved-out source takes no part in reads, writes or a second move.
    EXPECT_FALSE(m_pConn->fn_bOnRead());
    EXPECT_FALSE(m_pConn->fn_bOnWrite());
    CFrameConnection* third = new CFrameConnection(&m_cPool, &m_cSink);
    EXPECT_FALSE(third->fn_bMoveFrom(m_pConn));
    third->fn_vDestroy();
    // Destroying the source must leave the socket to its new owner.
    m_pConn->fn_vDestroy();
    m_pConn = target;

    fn_vSendAll(m_nPeer, fn_sFrameBytes("after the move"));
    readUntil(1);
    EXPECT_EQ(m_cSink.frames(), std::vector<std::string>{"after the move"});
    FramePacket* packet = fn_pMakeFrame("reply");
    ASSERT_TRUE(m_pConn->fn_bSendPacket(packet));
    packet->fn_vRelease();
    ASSERT_TRUE(m_pConn->fn_bOnWrite());
    EXPECT_EQ(fn_sRecvExact(m_nPeer, fn_sFrameBytes("reply").size()), fn_sFrameBytes("reply"));
}

TEST_F(DirectConnection, APeerThatStopsReadingIsClosedAtTheSendBound) {
    constexpr size_t HIGH_WATER = 256 * 1024;
    constexpr size_t HARD_LIMIT = 2 * 1024 * 1024;
    constexpr size_t FRAME = 64 * 1024;
    EXPECT_EQ(m_pConn->fn_nSendHighWater(), SEND_HIGH_WATER_DEFAULT);
    m_pConn->fn_vSetSendHighWater(HIGH_WATER);
    m_pConn->fn_vSetSendHardLimit(HARD_LIMIT);
    EXPECT_EQ(m_pConn->fn_nSendHardLimit(), HARD_LIMIT);
    FramePacket* packet = fn_pMakeFrame(std::string(FRAME, 's'));
    // The peer never reads: the socket buffers fill, then our queue grows to the bound.
    bool sawHighWater = false;
    bool accepted = true;
    size_t largestQueue = 0;
    for (int i = 0; i < 4096 && accepted; ++i) {
        accepted = m_pConn->fn_bSendPacket(packet);
        (void)m_pConn->fn_bOnWrite();
        sawHighWater = sawHighWater || m_pConn->fn_bAboveSendHighWater();
        largestQueue = std::max(largestQueue, m_pConn->fn_nSendQueued());
    }
    packet->fn_vRelease();
    EXPECT_FALSE(accepted) << "the queue never reached its bound";
    EXPECT_TRUE(sawHighWater);
    EXPECT_LE(largestQueue, HARD_LIMIT + FRAME + 4);
    EXPECT_EQ(m_pConn->fn_eState(), ConnectionState::Ended);
    EXPECT_EQ(m_pConn->fn_eEndReason(), ConnectionEnd::Local);
    // What was queued is given up, memory included.
    EXPECT_EQ(m_pConn->fn_nSendQueued(), 0u);
    EXPECT_LE(CSendBufferGuard(*m_pConn).fn_pBuffer()->fn_nCapacity(), BUFFER_KEEP_LIMIT);
}
