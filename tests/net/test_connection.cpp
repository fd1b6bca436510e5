#include "CBufferGuard.h"
#include "CByteBuffer.h"
#include "CTimeService.h"
#include "NetBuffers.h"
#include "NetTestSupport.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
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
        ASSERT_TRUE(fn_bWaitFor([&] { return m_pConn->fn_nCheckConnect() == 1; }));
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
        int state = 0;
        ASSERT_TRUE(fn_bWaitFor([&] { return (state = refused->fn_nCheckConnect()) != 0; }));
        EXPECT_EQ(state, 2);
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

TEST(EngineBasics, AnEngineWithoutPoolsRunsAndPoolsJoinOnlyWhenStopped) {
    CNetEngine engine;
    ASSERT_TRUE(engine.fn_vStartEngine());
    ASSERT_TRUE(engine.fn_vStartMonitor());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    FrameSink sink;
    CFramePool late(&engine, &sink); // refused while running
    EXPECT_EQ(engine.fn_nGetPoolCount(), 0);
    engine.fn_vStopMonitor();
    engine.fn_vStopEngine();
    EXPECT_TRUE(engine.fn_bAddPool(&late));
    EXPECT_EQ(engine.fn_nGetPoolCount(), 1);
    engine.fn_vRemovePool(&late);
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
