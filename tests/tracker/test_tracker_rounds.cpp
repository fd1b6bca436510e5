// Announce rounds of the tracker pool: host look-ups that never hold an engine
// thread and are made once per round, and peers that expire when no answer lists
// them any more.
#include "CNetEngine.h"
#include "CPlatformFactory.h"
#include "CTimeService.h"
#include "CTrackerConnectionsPool.h"
#include "CTrackerModuleVar.h"
#include "NetBuffers.h"
#include "TestWait.h"
#include "TorrentBuilder.h"
#include "TrackerTestSupport.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

using namespace tt;

namespace {
std::string ok(const std::string& body) {
    return "HTTP/1.0 200 OK\r\n\r\n" + body;
}

// A look-up that answers only once the test opens it (or after a bounded wait, so
// a failing test cannot hang the worker), counting the look-ups per host.
class GatedLookup {
public:
    CTrackerResolver::Lookup lookup() {
        return [this](const std::string& host, std::string& address) {
            std::unique_lock<std::mutex> lock(m_mx);
            ++m_mCalls[host];
            m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_bOpen; });
            auto found = m_mAnswers.find(host);
            if (!m_bOpen || found == m_mAnswers.end())
                return false;
            address = found->second;
            return true;
        };
    }
    void answer(const std::string& host, const std::string& address) {
        std::lock_guard<std::mutex> lock(m_mx);
        m_mAnswers[host] = address;
    }
    void open() {
        {
            std::lock_guard<std::mutex> lock(m_mx);
            m_bOpen = true;
        }
        m_cv.notify_all();
    }
    int calls(const std::string& host) {
        std::lock_guard<std::mutex> lock(m_mx);
        return m_mCalls[host];
    }

private:
    std::mutex m_mx;
    std::condition_variable m_cv;
    bool m_bOpen = false;
    std::map<std::string, std::string> m_mAnswers;
    std::map<std::string, int> m_mCalls;
};

class TrackerRounds : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(CPlatformFactory::fn_rGet().fn_bInitRuntime());
        fn_vCreateNetBuffers();
    }
    void SetUp() override {
        CTimeService::fn_pGet()->fn_vSetSource(&m_clock);
        g_nDEF_TRACKER_REQUEST_PERIOD = 60000;
    }
    void TearDown() override {
        m_lookup.open();
        m_engine.fn_vStopMonitor();
        m_engine.fn_vStopEngine();
        m_pool.reset();
        CTimeService::fn_pGet()->fn_vSetSource(nullptr);
    }
    void startEngine() {
        ASSERT_TRUE(m_engine.fn_vStartEngine());
        ASSERT_TRUE(m_engine.fn_vStartMonitor());
    }
    CTrackerTask task(int32_t id) {
        for (const CTrackerTask& task : m_pool->fn_vGetTasks()) {
            if (task.nId == id)
                return task;
        }
        ADD_FAILURE() << "no target " << id;
        return {};
    }
    bool finished(int32_t id) { return !task(id).bInProgress && task(id).nLastStartMs != 0; }

    const InfoHash m_cHash{1, 2, 3};
    const PeerAddress m_cLocal{"127.0.0.1", 6881};
    // Outlive the engine's threads: TearDown stops them first.
    CAdjustableClock m_clock;
    GatedLookup m_lookup;
    CNetEngine m_engine;
    std::unique_ptr<CTrackerConnectionsPool> m_pool =
        std::make_unique<CTrackerConnectionsPool>(&m_engine, m_lookup.lookup());
};
} // namespace

TEST_F(TrackerRounds, AHostLookUpHoldsNoEngineThreadAndServesItsWholeRound) {
    ScriptedHttpServer numeric([](const std::string&) { return ok(dict({{"interval", num(5)}})); });
    ScriptedHttpServer named([](const std::string&) { return ok(dict({{"interval", num(5)}})); });
    const int32_t first =
        m_pool->fn_nAddTrackerTask({"tracker.test", named.port()}, m_cLocal, m_cHash);
    const int32_t second =
        m_pool->fn_nAddTrackerTask({"tracker.test", named.port()}, m_cLocal, m_cHash);
    const int32_t direct =
        m_pool->fn_nAddTrackerTask({"127.0.0.1", numeric.port()}, m_cLocal, m_cHash);
    m_lookup.answer("tracker.test", "127.0.0.1");
    startEngine();

    // The look-up is held, yet the numeric target is announced and answered.
    ASSERT_TRUE(fn_bWaitFor([&] { return finished(direct); }));
    EXPECT_EQ(m_lookup.calls("tracker.test"), 1);
    EXPECT_EQ(named.requestCount(), 0u);
    EXPECT_TRUE(task(first).bInProgress);
    EXPECT_TRUE(task(second).bInProgress);

    m_lookup.open();
    ASSERT_TRUE(fn_bWaitFor([&] { return finished(first) && finished(second); }));
    EXPECT_EQ(named.requestCount(), 2u);
    EXPECT_EQ(m_lookup.calls("tracker.test"), 1) << "one look-up serves the whole round";

    // The next round looks the host up again.
    m_clock.fn_vAdvanceMillis(61000);
    ASSERT_TRUE(
        fn_bWaitFor([&] { return named.requestCount() == 4 && numeric.requestCount() == 2; }));
    EXPECT_EQ(m_lookup.calls("tracker.test"), 2);
}

TEST_F(TrackerRounds, AnUnresolvedHostEndsTheAnnounceWithoutPeers) {
    m_lookup.open();
    const int32_t id = m_pool->fn_nAddTrackerTask({"unknown.test", 80}, m_cLocal, m_cHash);
    startEngine();
    ASSERT_TRUE(fn_bWaitFor([&] { return finished(id); }));
    EXPECT_TRUE(task(id).mPeers.empty());
    EXPECT_EQ(m_lookup.calls("unknown.test"), 1);
    EXPECT_EQ(m_pool->fn_nGetConnectionCount() + m_pool->fn_nGetPendingCount(), 0);
}

TEST_F(TrackerRounds, PeersNoAnswerListedForHalfAnHourAreDropped) {
    const int32_t id = m_pool->fn_nAddTrackerTask({"127.0.0.1", 1}, m_cLocal, m_cHash);
    const PeerAddress a{"192.0.2.1", 1};
    const PeerAddress b{"192.0.2.2", 2};
    m_pool->fn_vOnAnnounceDone(id, {a, b});
    m_clock.fn_vAdvanceMillis(20 * 60 * 1000);
    m_pool->fn_vOnAnnounceDone(id, {b});
    EXPECT_EQ(task(id).fn_vPeers(), (std::vector<PeerAddress>{a, b}));
    // A failed announce lists nothing: only time decides.
    m_clock.fn_vAdvanceMillis(11 * 60 * 1000);
    m_pool->fn_vOnAnnounceDone(id, {});
    EXPECT_EQ(task(id).fn_vPeers(), (std::vector<PeerAddress>{b}));
    m_clock.fn_vAdvanceMillis(20 * 60 * 1000);
    m_pool->fn_vOnAnnounceDone(id, {});
    EXPECT_TRUE(task(id).mPeers.empty());
}

TEST_F(TrackerRounds, StalePeersCannotHoldTheTableFull) {
    const int32_t id = m_pool->fn_nAddTrackerTask({"127.0.0.1", 1}, m_cLocal, m_cHash);
    auto peersFrom = [](int first, size_t count) {
        std::vector<PeerAddress> peers;
        for (size_t i = 0; i < count; ++i)
            peers.push_back({"10.0." + std::to_string((first + i) / 250) + "." +
                                 std::to_string((first + i) % 250),
                             80});
        return peers;
    };
    const size_t limit = CTrackerConnectionsPool::MAX_PEERS_PER_TARGET;
    m_pool->fn_vOnAnnounceDone(id, peersFrom(0, limit));
    const std::vector<PeerAddress> fresh = peersFrom(static_cast<int>(limit), 10);
    // A full table takes no new peer while its peers are listed...
    m_pool->fn_vOnAnnounceDone(id, fresh);
    EXPECT_EQ(task(id).mPeers.size(), limit);
    EXPECT_EQ(task(id).mPeers.count(fresh[0]), 0u);
    // ...but once they are stale, new ones take their places.
    m_clock.fn_vAdvanceMillis(CTrackerConnectionsPool::PEER_LIFETIME_MS + 1000);
    m_pool->fn_vOnAnnounceDone(id, fresh);
    EXPECT_EQ(task(id).fn_vPeers().size(), fresh.size());
    EXPECT_EQ(task(id).mPeers.count(fresh[9]), 1u);
}

TEST_F(TrackerRounds, APoolDestroyedWhileItsEngineRunsIsNeverTickedAgain) {
    m_lookup.open();
    ScriptedHttpServer server([](const std::string&) { return ok(dict({{"interval", num(5)}})); });
    startEngine();
    // Each pool joins the running engine, has targets its ticks announce, and is
    // destroyed while the engine's threads run (the sanitizers see a tick that runs
    // into a pool being destroyed).
    for (int round = 0; round < 20; ++round) {
        auto pool = std::make_unique<CTrackerConnectionsPool>(&m_engine, m_lookup.lookup());
        ASSERT_TRUE(m_engine.fn_bAddPool(pool.get()));
        const size_t before = server.requestCount();
        for (int target = 0; target < 4; ++target)
            (void)pool->fn_nAddTrackerTask({"127.0.0.1", server.port()}, m_cLocal, m_cHash);
        if (round % 2 == 0) {
            ASSERT_TRUE(fn_bWaitFor([&] { return server.requestCount() > before; }));
        }
        pool.reset();
    }
    // The engine goes on serving the pool that stayed.
    const size_t before = server.requestCount();
    const int32_t id = m_pool->fn_nAddTrackerTask({"127.0.0.1", server.port()}, m_cLocal, m_cHash);
    ASSERT_TRUE(fn_bWaitFor([&] { return finished(id); }));
    EXPECT_GT(server.requestCount(), before);
}
