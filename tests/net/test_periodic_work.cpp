// When a pool asks its engine for the full tick rate: idle connections must let the
// timer thread sleep, while connects in progress, a connection whose tick is due and
// a pool that paces transfers on its tick keep it ticking at the full rate.
#include "NetTestSupport.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {
// A frame connection that counts its ticks and says it is due while told so.
class CTickCountingConnection : public CFrameConnection {
public:
    CTickCountingConnection(CConnectionsPool* pool, FrameSink* sink, std::atomic<int>* ticks,
                            std::atomic<bool>* due)
        : CFrameConnection(pool, sink), m_pTicks(ticks), m_pDue(due) {}
    bool fn_bOnTimer() override {
        ++*m_pTicks;
        return true;
    }
    bool fn_bHasPeriodicWorkDue() override { return m_pDue->load(); }

private:
    std::atomic<int>* m_pTicks;
    std::atomic<bool>* m_pDue;
};

enum class PoolKind { WhenDue, WhileConnected };

class CTickCountingPool : public CConnectionsPool {
public:
    CTickCountingPool(CNetEngine* engine, PoolKind kind) : CConnectionsPool(engine) {
        if (kind == PoolKind::WhileConnected)
            fn_vSetTickRate(TickRate::WhileConnected);
    }
    // Its connections report their close to the sink below.
    ~CTickCountingPool() override { fn_vDestroyConnections(); }
    CConnection* fn_pCreateConnection() override {
        return new CTickCountingConnection(this, &m_cSink, &m_nTicks, &m_bDue);
    }
    std::atomic<int> m_nTicks{0};
    std::atomic<bool> m_bDue{false};

private:
    FrameSink m_cSink;
};

// An engine with one pool and a listening socket whose accepted peers stay idle.
class PoolRig {
public:
    explicit PoolRig(PoolKind kind) : m_cPool(&m_cEngine, kind) {
        m_nListen = fn_nListenLoopback(m_usPort);
    }
    ~PoolRig() {
        m_cEngine.fn_vStopMonitor();
        m_cEngine.fn_vStopEngine();
        for (int fd : m_vPeers)
            fn_vClose(fd);
        fn_vClose(m_nListen);
    }
    PoolRig(const PoolRig&) = delete;
    PoolRig& operator=(const PoolRig&) = delete;

    // Starts the engine and connects `connections` idle connections through it.
    void run(int connections) {
        ASSERT_GE(m_nListen, 0);
        ASSERT_TRUE(m_cEngine.fn_vStartEngine());
        ASSERT_TRUE(m_cEngine.fn_vStartMonitor());
        for (int i = 0; i < connections; ++i)
            ASSERT_NO_FATAL_FAILURE(connectOne());
        ASSERT_TRUE(fn_bWaitFor([&] { return m_cPool.fn_nGetConnectionCount() == connections; }));
        ASSERT_TRUE(fn_bWaitFor([&] { return m_cPool.fn_nGetPendingCount() == 0; }));
    }
    void connectOne() {
        CConnection* connection = m_cPool.fn_pCreateConnection();
        ASSERT_TRUE(connection->fn_bConnect("127.0.0.1", m_usPort));
        m_cPool.fn_vAddConnection(connection);
        const int peer = fn_nAccept(m_nListen);
        ASSERT_GE(peer, 0);
        m_vPeers.push_back(peer);
    }
    // Ticks of one connection during the window (counted over all of them).
    int ticksPerConnectionDuring(std::chrono::milliseconds window) {
        const int before = m_cPool.m_nTicks.load();
        std::this_thread::sleep_for(window);
        return (m_cPool.m_nTicks.load() - before) / static_cast<int>(m_vPeers.size());
    }
    CTickCountingPool& pool() { return m_cPool; }

private:
    uint16_t m_usPort = 0;
    int m_nListen = -1;
    std::vector<int> m_vPeers;
    CNetEngine m_cEngine;
    CTickCountingPool m_cPool;
};
} // namespace

TEST(PeriodicWork, PoolReportsDueWorkByItsConnectionsAndItsTickRate) {
    struct Case {
        const char* name;
        PoolKind kind;
        int connections;
        bool connectionDue;
        bool expectDue;
    };
    const Case cases[] = {
        {"empty pool", PoolKind::WhenDue, 0, false, false},
        {"idle connections", PoolKind::WhenDue, 3, false, false},
        {"one connection due", PoolKind::WhenDue, 3, true, true},
        {"pool paced while connected", PoolKind::WhileConnected, 3, false, true},
        {"paced pool without connections", PoolKind::WhileConnected, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PoolRig rig(c.kind);
        ASSERT_NO_FATAL_FAILURE(rig.run(c.connections));
        rig.pool().m_bDue = c.connectionDue;
        EXPECT_EQ(rig.pool().fn_bHasPeriodicWorkDue(), c.expectDue);
    }
}

TEST(PeriodicWork, ConnectInProgressAndWaitingConnectionsAreDue) {
    // Passes run by hand (engine not started), so no thread moves the connection on
    // between the steps.
    PoolRig rig(PoolKind::WhenDue);
    CTickCountingPool& pool = rig.pool();
    ASSERT_NO_FATAL_FAILURE(rig.connectOne());
    EXPECT_TRUE(pool.fn_bHasPeriodicWorkDue()) << "connect in progress";
    ASSERT_TRUE(fn_bWaitFor([&] {
        (void)pool.fn_eOnWritePass();
        return pool.fn_nGetPendingCount() == 0;
    }));
    // Connected but not yet in the active list: the next pass admits it.
    EXPECT_TRUE(pool.fn_bHasPeriodicWorkDue()) << "waiting to join";
    (void)pool.fn_bOnReadPass();
    ASSERT_EQ(pool.fn_nGetConnectionCount(), 1);
    EXPECT_FALSE(pool.fn_bHasPeriodicWorkDue()) << "idle";
}

TEST(PeriodicWork, IdleConnectionsLetTheTimerThreadSleep) {
    PoolRig rig(PoolKind::WhenDue);
    ASSERT_NO_FATAL_FAILURE(rig.run(20));
    // At the full rate (5 ms) a connection is ticked about 120 times in 600 ms; the
    // slow rate ticks it about 12 times. Load only makes ticks rarer.
    EXPECT_LT(rig.ticksPerConnectionDuring(std::chrono::milliseconds(600)), 40);
    // The slow tick still runs, so time-outs and keep-alives are still served.
    ASSERT_TRUE(fn_bWaitFor([&] { return rig.pool().m_nTicks.load() > 0; }, 5000));
}
