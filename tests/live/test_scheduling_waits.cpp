// The scheduling passes of a viewer wait for blocks without holding the socket
// engine's timer thread: the block wait itself, step by step, and a viewer whose only
// neighbour offers packets and never sends them while another pool of the same
// engine goes on ticking.
#include "BlockWait.h"
#include "CByteBuffer.h"
#include "CConnectionsPool.h"
#include "CNetEngine.h"
#include "DiveWire.h"
#include "LiveDistributionEngine.h"
#include "LiveTestSupport.h"
#include "LoopbackSockets.h"
#include "TestWait.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {
// One event in the life of a wait: the time it happens and the window's completion
// count then, and what Poll must answer.
struct Look {
    int64_t nAtMicros;
    uint64_t nCompletions;
    BlockWaitResult eExpected;
};

struct WaitCase {
    const char* name;
    std::vector<int64_t> vSteps;
    std::vector<Look> vLooks;
};

TEST(BlockWait, EndsAtACompletionOrItsTimeStepByStep) {
    using R = BlockWaitResult;
    const WaitCase cases[] = {
        {"completed before the limit", {1000}, {{10, 5, R::Waiting}, {500, 6, R::Completed}}},
        {"timed out", {1000}, {{999, 5, R::Waiting}, {1000, 5, R::TimedOut}, {2000, 5, R::Idle}}},
        {"a zero limit ends at the next look", {0}, {{0, 5, R::TimedOut}}},
        {"no steps: idle", {}, {{0, 5, R::Idle}}},
        // The first step's end starts the second, which needs a completion of its own.
        {"second step needs its own completion",
         {1000, 1000},
         {{100, 6, R::Waiting},
          {200, 6, R::Waiting},
          {1099, 6, R::Waiting},
          {1100, 6, R::TimedOut}}},
        {"first step times out, second completes",
         {1000, 5000},
         {{1000, 5, R::Waiting}, {3000, 7, R::Completed}}},
        {"first completes, second times out",
         {1000, 5000},
         {{10, 6, R::Waiting}, {5009, 6, R::Waiting}, {5010, 6, R::TimedOut}}},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        BlockWait wait;
        wait.Start(c.vSteps, 5, 0);
        EXPECT_EQ(wait.IsWaiting(), !c.vSteps.empty());
        for (const Look& look : c.vLooks)
            EXPECT_EQ(wait.Poll(look.nCompletions, look.nAtMicros), look.eExpected)
                << "at " << look.nAtMicros;
        if (c.vLooks.back().eExpected != R::Waiting) {
            EXPECT_FALSE(wait.IsWaiting()) << "an ended wait is idle";
        }
    }
}

TEST(BlockWait, CancelLeavesItIdle) {
    BlockWait wait;
    wait.Start({1000}, 0, 0);
    wait.Cancel();
    EXPECT_FALSE(wait.IsWaiting());
    EXPECT_EQ(wait.Poll(1, 10), BlockWaitResult::Idle);
}

// A pool on the viewer's socket engine that only counts the ticks it gets.
class CTickCounter : public CConnectionsPool {
public:
    explicit CTickCounter(CNetEngine* engine) : CConnectionsPool(engine) {}
    ~CTickCounter() override { fn_vLeaveEngine(); }
    bool fn_bOnTimer() override {
        ++m_nTicks;
        return CConnectionsPool::fn_bOnTimer();
    }
    std::atomic<int> m_nTicks{0};
};

std::string frameOf(uint8_t type, const std::vector<uint8_t>& payload) {
    CByteBuffer out;
    EXPECT_TRUE(fn_bAppendDiveFrame(out, type, payload.data(), payload.size()));
    return std::string(reinterpret_cast<const char*>(out.fn_pData()), out.fn_nLength());
}

template <class Write> std::string messageOf(uint8_t type, Write write) {
    CByteBuffer payload;
    EXPECT_TRUE(write(payload));
    return frameOf(
        type, std::vector<uint8_t>(payload.fn_pData(), payload.fn_pData() + payload.fn_nLength()));
}

// A neighbour that takes the viewer's connection, says hello, offers 512 packets and
// then sends nothing but what the test asks for.
class SilentHolder {
public:
    SilentHolder() : m_nListen(fn_nListenLoopback(m_usPort)) {}
    ~SilentHolder() {
        if (m_nPeer >= 0)
            ::close(m_nPeer);
        if (m_nListen >= 0)
            ::close(m_nListen);
    }
    SilentHolder(const SilentHolder&) = delete;
    SilentHolder& operator=(const SilentHolder&) = delete;
    uint16_t port() const { return m_usPort; }

    // Accepts the viewer's connection and answers its hello with one of its own, an
    // unchoke and a buffer map that offers first ... first + 511.
    void accept(const std::string& channelId, uint32_t first) {
        pollfd entry{m_nListen, POLLIN, 0};
        ASSERT_EQ(::poll(&entry, 1, 10000), 1) << "the viewer never dialled";
        m_nPeer = ::accept(m_nListen, nullptr, nullptr);
        ASSERT_GE(m_nPeer, 0);
        DiveHello hello;
        std::copy(channelId.begin(), channelId.end(), hello.aChannelId.begin());
        BufferMap offer;
        offer.nFirst = first;
        offer.bBuilt = true;
        offer.aBlocks.fill(~uint64_t{0});
        const std::string bytes =
            messageOf(DIVE_HELLO, [&](CByteBuffer& out) { return fn_bWriteHello(out, hello); }) +
            frameOf(DIVE_UNCHOKE, {}) + messageOf(DIVE_BUFFER_MAP, [&](CByteBuffer& out) {
                return fn_bWriteBufferMap(out, offer);
            });
        ASSERT_EQ(::send(m_nPeer, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Reads frames until a Request arrives (true) or 10 s pass.
    bool waitForRequest() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<uint8_t> buffered;
        while (std::chrono::steady_clock::now() < limit) {
            const DiveFrame frame = fn_cReadDiveFrame(buffered.data(), buffered.size());
            if (frame.eStatus == DIVE_FRAME_INVALID)
                return false;
            if (frame.eStatus == DIVE_FRAME_COMPLETE) {
                if (frame.nType == DIVE_REQUEST)
                    return true;
                buffered.erase(buffered.begin(), buffered.begin() + long(frame.nTotal));
                continue;
            }
            pollfd entry{m_nPeer, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0)
                continue;
            uint8_t chunk[65536];
            const ssize_t got = ::recv(m_nPeer, chunk, sizeof(chunk), 0);
            if (got <= 0)
                return false;
            buffered.insert(buffered.end(), chunk, chunk + got);
        }
        return false;
    }

private:
    uint16_t m_usPort = 0;
    int m_nListen = -1;
    int m_nPeer = -1;
};
} // namespace

TEST(SchedulingWaits, TheTimerThreadKeepsTickingWhileRequestsWait) {
    const std::string channelId(20, '\x37');
    SilentHolder holder;
    lt::MediatorRig viewer;
    ASSERT_TRUE(viewer.listener.fn_bStart());
    viewer.tracker.setPeers(channelId, {{"127.0.0.1", holder.port()}});
    LiveChannelSettings settings;
    settings.eRole = CHANNEL_ROLE_VIEWER;
    settings.sId = channelId;
    settings.sName = "test";
    ASSERT_TRUE(viewer.startChannel(settings));
    LiveDistributionClientsMgr& pool = viewer.mediator.GetDistribution()->GetPool();
    CNetEngine* engine = viewer.mediator.GetDistribution()->GetSocketEngine();
    ASSERT_NE(engine, nullptr);
    CTickCounter counter(engine);
    ASSERT_TRUE(engine->fn_bAddPool(&counter));

    ASSERT_NO_FATAL_FAILURE(holder.accept(channelId, 4096));
    // The viewer asks the holder for packets, which never come: its pass now waits up
    // to several seconds for a block.
    ASSERT_TRUE(holder.waitForRequest());
    const int before = counter.m_nTicks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The engine ticks every pool at least every 50 ms when idle; a timer thread held
    // by the wait would tick none.
    EXPECT_GE(counter.m_nTicks.load() - before, 4);
    EXPECT_NE(pool.GetState(), SchedulingState::Streaming) << "no block ever completed";
}
