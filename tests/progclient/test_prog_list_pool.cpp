// The program list pool against the scripted web server: page checks (driven tick
// by tick from the test thread) and torrent downloads for a waiting caller (on a
// running engine).
#include "CHttpDownloadPool.h"
#include "CNetEngine.h"
#include "CProgClientConnPool.h"
#include "CProgClientModuleVar.h"
#include "CProgListConnection.h"
#include "CProgListPool.h"
#include "CProtocol.h"
#include "CTorrentFetchWaiter.h"
#include "InfoHash.h"
#include "NetTestSupport.h"
#include "ProgTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {
using namespace std::chrono_literals;

// Tests the program list pool against a scripted web server in two ways. The helpers build edited
// copies of the list page, binary torrent bodies and video-on-demand records. ProgramListTest
// starts the server in a temporary directory and writes a list page that points back at it. It
// sets the global page URL before each pool is made and restores the URL on teardown.
// ProgramListPage drives page checks from the test thread, moving a test clock, ticking the timer
// and running the write and read passes until a condition holds. TorrentFetch runs the engine and
// calls FetchProgramTorrent on its own thread, then expects an answer either at once or only after
// the clock passes the caller's wait limit.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The text must contain `from`; if find returns npos, replace throws std::out_of_range instead
    // of returning the text unchanged.
    text.replace(text.find(from), from.size(), to);
    return text;
}

// Bytes that are no text: zero bytes included.
std::string torrentBytes(size_t size, int seed) {
    // 131 is odd and so coprime to 256, which means any 256 consecutive bytes hold every value
    // once, a zero byte included. For example, with seed 1, byte 0 is 1 and byte 2 is (262 + 1) %
    // 256 = 7.
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + static_cast<size_t>(seed)) % 256);
    return bytes;
}

ProgramRecord vodRecord(const char* hex) {
    ProgramRecord record;
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
    // value; a bad hex string fails the test but still yields a record.
    EXPECT_TRUE(fn_bHexToHash(hex, record.aId));
    record.nKind = PROGRAM_KIND_VOD;
    return record;
}

class ProgramListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty path means the temporary directory could not be made, and every file the test
        // writes would land in the wrong place.
        ASSERT_FALSE(m_dir.fn_sPath().empty());
        std::filesystem::create_directories(www() + "/torrents");
        std::string error;
        // The server has to be running before the page is written, because the page is built from
        // the server's port so that its links lead back to this server.
        ASSERT_TRUE(m_server.start(www(), error)) << error;
        fn_vWriteFile(www() + "/list.html", pt::programListPage(m_server.port()));
    }
    void TearDown() override {
        // The pool is destroyed before the global URL is restored, so the pool never outlives the
        // URL it was made with.
        m_pool.reset();
        g_sPOPULAR_PROG_URL.fn_vSet(m_sDefaultUrl);
    }
    // The pool takes its page server from the page URL when it is made.
    void makePool(const std::string& pageUrl) {
        g_sPOPULAR_PROG_URL.fn_vSet(pageUrl);
        m_pool = std::make_unique<CProgListPool>(&m_engine);
    }
    std::string www() const { return m_dir.fn_sFile("www"); }
    // Counts open connections and pending ones together, so a connection that has not finished
    // connecting still counts as one.
    int connections() { return m_pool->fn_nGetConnectionCount() + m_pool->fn_nGetPendingCount(); }

    // Read when the fixture is constructed, before any test changes the global, so TearDown can
    // put the original value back.
    const std::string m_sDefaultUrl = g_sPOPULAR_PROG_URL.fn_sGet();
    CTestTempDir m_dir;
    pt::WebTestServer m_server;
    // The tests move this clock with advanceMillis to pass the check period and the time limits,
    // instead of waiting in real time.
    pt::ScopedClock m_clock;
    CNetEngine m_engine;
    std::unique_ptr<CProgListPool> m_pool;
};

// Page checks: the engine's threads do not run; the test ticks the pool and runs
// its read and write passes itself.
class ProgramListPage : public ProgramListTest {
protected:
    // One page check that must connect, run to its end; returns what it printed.
    std::string check(const std::string& path) {
        // Only the path changes between checks here; the server stays the one whose URL was given
        // to makePool.
        g_sPOPULAR_PROG_URL.fn_vSet(m_server.url(path));
        // Moving past PAGE_CHECK_PERIOD_MS makes the next timer tick start a check, whenever the
        // previous one happened.
        m_clock.advanceMillis(CProgListPool::PAGE_CHECK_PERIOD_MS + 1000);
        // Capture starts before the tick, so anything printed during the whole check, such as a
        // parse error message, ends up in the returned text.
        testing::internal::CaptureStdout();
        m_pool->fn_bOnTimer();
        // EXPECT rather than ASSERT, so the function always reaches GetCapturedStdout and stdout
        // is never left captured.
        EXPECT_TRUE(m_pool->fn_bIsPageBusy()) << path;
        finish();
        // Buffered output has to be flushed into the capture before it is read, or a message
        // printed last could be missing.
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
    // Runs the passes until the page connection ended.
    void finish() {
        drive([&] { return !m_pool->fn_bIsPageBusy(); });
    }
    // Runs the passes until the server has `count` requests for `path`: the connect
    // is complete then, so the clock may move on.
    void untilRequested(const std::string& path, size_t count) {
        drive([&] { return m_server.requestCount(path) == count; });
    }
    void drive(const std::function<bool()>& until) {
        // Each round runs one write pass and then one read pass before testing the condition, so
        // sending, connecting and reading all move forward without the engine's threads.
        ASSERT_TRUE(fn_bWaitFor([&] {
            m_pool->fn_eOnWritePass();
            m_pool->fn_bOnReadPass();
            return until();
        }));
    }
    int programCount() {
        std::vector<ListedProgram> all;
        return m_pool->GetAllPrograms(all);
    }
    std::string ip() {
        std::string text;
        EXPECT_EQ(m_pool->GetYourIp(text), 0);
        return text;
    }
    std::string mask() {
        std::string text;
        EXPECT_EQ(m_pool->GetYourMask(text), 0);
        return text;
    }
};

// Torrent downloads: the engine runs, and FetchProgramTorrent blocks its caller.
class TorrentFetch : public ProgramListTest {
protected:
    void SetUp() override {
        ProgramListTest::SetUp();
        makePool(m_server.url("/list.html"));
        ASSERT_TRUE(m_engine.fn_vStartEngine());
        ASSERT_TRUE(m_engine.fn_vStartMonitor());
    }
    void TearDown() override {
        m_engine.fn_vStopMonitor();
        m_engine.fn_vStopEngine();
        ProgramListTest::TearDown();
    }
    std::future<bool> fetch(const ProgramRecord& record, const std::string& destination,
                            const std::string& url) {
        // Copying record, destination and url into the lambda keeps the async thread free of
        // references to the caller's temporaries, such as the string returned by m_dir.fn_sFile.
        return std::async(std::launch::async, [=, this] {
            return m_pool->FetchProgramTorrent(record, destination, url);
        });
    }
    // The result of a fetch that must end without the clock moving.
    bool resultAtOnce(std::future<bool>& result) {
        // Twenty seconds of real time, while the test clock stays still; a caller that is still
        // blocked after that is waiting on a time limit rather than on an outcome.
        bool ready = result.wait_for(20s) == std::future_status::ready;
        EXPECT_TRUE(ready) << "the caller was kept waiting";
        if (!ready)
            m_clock.advanceMillis(CProgListPool::TORRENT_WAIT_LIMIT_US / 1000 + 1000);
        return result.get();
    }
    // The result of a fetch once its caller's time limit has passed.
    bool resultAfterLimit(std::future<bool>& result) {
        EXPECT_TRUE(fn_bWaitFor([&] {
            // The clock is moved again on every round, because the caller may not have started
            // waiting when an earlier move happened.
            m_clock.advanceMillis(CProgListPool::TORRENT_WAIT_LIMIT_US / 1000 + 1000);
            return result.wait_for(0s) == std::future_status::ready;
        }));
        return result.get();
    }
};
} // namespace

TEST_F(ProgramListPage, APageCheckReplacesTheListsAndTheAddresses) {
    makePool(m_server.url("/list.html"));
    // Before the first check there are no programs and both addresses hold their defaults.
    EXPECT_EQ(programCount(), 0);
    EXPECT_EQ(ip(), "0.0.0.0");
    EXPECT_EQ(mask(), "255.255.255.0");

    // Empty output means the check printed no parse error.
    EXPECT_EQ(check("/list.html"), "");
    std::vector<ProgramCategory> vod;
    std::vector<ProgramCategory> live;
    // GetProgramLists returns the total program count, 6, spread over three VOD categories and two
    // live ones.
    EXPECT_EQ(m_pool->GetProgramLists(vod, live), 6);
    EXPECT_EQ(vod.size(), 3u);
    EXPECT_EQ(live.size(), 2u);
    std::vector<ListedProgram> all;
    ASSERT_EQ(m_pool->GetAllPrograms(all), 6);
    EXPECT_EQ(all.front().cRecord.nKind, PROGRAM_KIND_VOD);
    EXPECT_EQ(all.back().cRecord.nKind, PROGRAM_KIND_LIVE);
    EXPECT_EQ(fn_sProgramName(all.back().cRecord), "Sports Two");
    EXPECT_EQ(ip(), "203.0.113.7");
    EXPECT_EQ(mask(), "255.255.0.0");
    // The absolute URL and one header line, nothing else.
    EXPECT_EQ(m_server.requestCount("GET " + m_server.url("/list.html") +
                                    " HTTP/1.0|Connection: Close|\n"),
              1u);
}

TEST_F(ProgramListPage, ResponsesThatChangeNothing) {
    makePool(m_server.url("/list.html"));
    check("/list.html");
    ASSERT_EQ(programCount(), 6);
    const std::string page = fn_sReadFile(www() + "/list.html");
    // Without the LIVE heading the page has to be rejected as a whole; the previous lists and
    // addresses remain.
    fn_vWriteFile(www() + "/nolive.html", replaced(page, "<tr><th>LIVE</th></tr>", ""));
    fn_vWriteFile(
        www() + "/nomask.html",
        replaced(replaced(page, "<td>YOUR_MASK</td><td>255.255.0.0</td>", "<td>YOUR_MASK</td>"),
                 "Sports Two", "Changed"));
    // Padding the page by PROGRAM_PAGE_MAX bytes makes it too large, so it must change nothing.
    fn_vWriteFile(www() + "/big.html",
                  replaced(page, "</body>", std::string(PROGRAM_PAGE_MAX, ' ') + "</body>"));
    // Pages served cut to their first half (an orderly close short of the
    // Content-Length, or a reset): that half alone would be a usable page.
    const std::string changed = replaced(page, "Sports Two", "Changed");
    // Each page is padded to twice the length of the changed page, so the half that is served is
    // exactly the changed page. "Sports Two" surviving afterwards shows the cut body was not used.
    for (const char* name : {"cut.html", "reset.html"})
        fn_vWriteFile(www() + "/" + name, changed + std::string(changed.size(), ' '));
    fn_vWriteFile(www() + "/cut.html.cut", "");
    fn_vWriteFile(www() + "/reset.html.reset", "");

    // The flag marks the responses that must print "http parse error!"; for the others the check
    // must still fail without that message.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/status/404", false},  {"/status/500", false},     {"/nolive.html", false},
        {"/nomask.html", false}, {"/garbage", true},         {"/nohead", true},
        {"/big.html", false},    {"/switch/cut.html", true}, {"/switch/reset.html", false},
    };
    for (const auto& [path, parseError] : cases) {
        std::string printed = check(path);
        EXPECT_EQ(printed.find("http parse error!\n") != std::string::npos, parseError) << path;
        std::vector<ListedProgram> all;
        // ASSERT, so that all.back() below is never called on an empty vector.
        ASSERT_EQ(m_pool->GetAllPrograms(all), 6) << path;
        EXPECT_EQ(fn_sProgramName(all.back().cRecord), "Sports Two") << path;
        EXPECT_EQ(mask(), "255.255.0.0") << path;
    }
}

TEST_F(ProgramListPage, APageWithoutAnAddressRowKeepsThatAddress) {
    makePool(m_server.url("/list.html"));
    check("/list.html");
    const std::string page = fn_sReadFile(www() + "/list.html");
    // Removing the IP row and changing the mask in the same page shows that the address rows are
    // applied one by one: the IP keeps its earlier value while the mask takes the new one.
    fn_vWriteFile(www() + "/noip.html",
                  replaced(replaced(page, "<tr><td>YOUR_IP</td><td>203.0.113.7</td></tr>", ""),
                           "255.255.0.0", "255.0.0.0"));
    fn_vWriteFile(www() + "/smaller.html", replaced(page, "<tr><th>Sports</th></tr>", ""));
    check("/noip.html");
    EXPECT_EQ(ip(), "203.0.113.7");
    EXPECT_EQ(mask(), "255.0.0.0");
    check("/smaller.html");
    // Dropping a category heading keeps all 6 programs and only moves them to another group.
    EXPECT_EQ(programCount(), 6);
    std::vector<ProgramCategory> vod;
    std::vector<ProgramCategory> live;
    m_pool->GetProgramLists(vod, live);
    // The Sports links now belong to the news group.
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].vPrograms.size(), 3u);
}

TEST_F(ProgramListPage, ChecksAreThirtySecondsApartAndOneAtATime) {
    makePool(m_server.url("/hold/list.html"));
    m_pool->fn_bOnTimer();
    ASSERT_TRUE(m_pool->fn_bIsPageBusy());
    EXPECT_EQ(connections(), 1);
    // Waiting until the server has the request ensures the connect has finished, so the clock move
    // below cannot count against connecting.
    untilRequested("/hold/", 1);
    // A check while the page connection is open makes no other.
    m_clock.advanceMillis(CProgListPool::PAGE_CHECK_PERIOD_MS + 1000);
    m_pool->fn_bOnTimer();
    EXPECT_EQ(connections(), 1);
    // Releasing the held response lets the single open page check finish and fill the lists.
    m_server.release();
    finish();
    EXPECT_EQ(programCount(), 6);
    EXPECT_EQ(connections(), 0);

    // 20 seconds after the last check: none; 31 seconds after it: one.
    m_clock.advanceMillis(20000);
    m_pool->fn_bOnTimer();
    EXPECT_FALSE(m_pool->fn_bIsPageBusy());
    EXPECT_EQ(connections(), 0);
    m_clock.advanceMillis(11000);
    m_pool->fn_bOnTimer();
    EXPECT_TRUE(m_pool->fn_bIsPageBusy());
    EXPECT_EQ(connections(), 1);
    finish();
    EXPECT_EQ(m_server.requestCount("/hold/list.html"), 2u);
}

TEST_F(ProgramListPage, AnUnansweredPageIsGivenUpAfterItsTimeLimit) {
    makePool(m_server.url("/hold/list.html"));
    m_pool->fn_bOnTimer();
    untilRequested("/hold/", 1);
    // Moving past HTTP_EXCHANGE_LIMIT_MS makes the next tick give up the held page, so finish ends
    // with the lists still empty.
    m_clock.advanceMillis(HTTP_EXCHANGE_LIMIT_MS + 1000);
    m_pool->fn_bOnTimer();
    finish();
    EXPECT_EQ(programCount(), 0);
    // The server is released only after the pool gave up, so no response reaches the pool before
    // its time limit runs out.
    m_server.release();
}

TEST_F(ProgramListPage, WithoutAUsablePageUrlNoPageIsFetched) {
    // A page URL that cannot be parsed means the tick opens no connection at all.
    makePool("no address at all");
    m_pool->fn_bOnTimer();
    EXPECT_FALSE(m_pool->fn_bIsPageBusy());
    EXPECT_EQ(connections(), 0);
}

TEST(TorrentFetchWaiter, AnOutcomeBeforeTheWaitIsNotLost) {
    CTestTempDir dir;
    CTorrentFetchWaiter written;
    // Delivering before any wait stores the outcome; fn_bWait(0) then returns it without blocking.
    ASSERT_TRUE(written.fn_bDeliver(dir.fn_sFile("a.torrent"), "d8:announce0:e"));
    EXPECT_TRUE(written.fn_bWait(0));
    EXPECT_EQ(fn_sReadFile(dir.fn_sFile("a.torrent")), "d8:announce0:e");

    CTorrentFetchWaiter unwritable;
    // The delivery is accepted even though the file cannot be written; the write failure shows up
    // as the result of the wait.
    ASSERT_TRUE(unwritable.fn_bDeliver(dir.fn_sFile("missing/a.torrent"), "d8:announce0:e"));
    EXPECT_FALSE(unwritable.fn_bWait(0));
}

TEST(TorrentFetchWaiter, AResponseAfterTheCallerGaveUpIsDropped) {
    CTestTempDir dir;
    CTorrentFetchWaiter waiter;
    // A zero wait with nothing delivered returns false and marks the caller as gone, so the later
    // delivery is refused and no file is written.
    EXPECT_FALSE(waiter.fn_bWait(0));
    EXPECT_FALSE(waiter.fn_bDeliver(dir.fn_sFile("late.torrent"), "d8:announce0:e"));
    EXPECT_FALSE(fn_bFileExists(dir.fn_sFile("late.torrent")));
}

TEST_F(TorrentFetch, LiveRecordsAndUnlistedIdsFailAtOnce) {
    ProgramRecord live = vodRecord("0123456789abcdef0123456789abcdef01234567");
    live.nKind = PROGRAM_KIND_LIVE;
    // A live record fails even when a torrent URL is given.
    auto liveResult = fetch(live, m_dir.fn_sFile("live.torrent"), m_server.url("/x.torrent"));
    EXPECT_FALSE(resultAtOnce(liveResult));
    auto unlisted = fetch(vodRecord("1111111111111111111111111111111111111111"),
                          m_dir.fn_sFile("unlisted.torrent"), "");
    EXPECT_FALSE(resultAtOnce(unlisted));
    // No request for any torrent reached the server in either case.
    EXPECT_EQ(m_server.requestCount(".torrent"), 0u);
}

TEST_F(TorrentFetch, ATorrentIsWrittenFromTheGivenOrTheListedUrl) {
    // 200000 binary bytes with zero bytes among them; the file must match byte for byte.
    const std::string given = torrentBytes(200000, 1);
    fn_vWriteFile(www() + "/given.torrent", given);
    auto fromUrl = fetch(vodRecord("1111111111111111111111111111111111111111"),
                         m_dir.fn_sFile("given.torrent"), m_server.url("/given.torrent"));
    EXPECT_TRUE(resultAtOnce(fromUrl));
    EXPECT_EQ(fn_sReadFile(m_dir.fn_sFile("given.torrent")), given);

    // The engine's first tick checks the page; the program is then listed.
    const char* const id = "A0B1C2D3E4F5061728394A5B6C7D8E9F00010203";
    const std::string listed = torrentBytes(5000, 2);
    fn_vWriteFile(www() + "/torrents/" + id + ".torrent", listed);
    // Waits in real time for the running engine to finish its first page check, so the id below is
    // listed before the fetch.
    ASSERT_TRUE(fn_bWaitFor([&] {
        std::vector<ListedProgram> all;
        return m_pool->GetAllPrograms(all) == 6;
    }));
    // An empty URL makes the pool use the link listed for this id on the page.
    auto fromList = fetch(vodRecord(id), m_dir.fn_sFile("listed.torrent"), "");
    EXPECT_TRUE(resultAtOnce(fromList));
    EXPECT_EQ(fn_sReadFile(m_dir.fn_sFile("listed.torrent")), listed);
}

TEST_F(TorrentFetch, PoolsDestroyedWhileTheEngineRunsAreNeverTickedAgain) {
    // Each program-client pool joins the running engine and is destroyed while the
    // engine's threads run: a tick running into a pool being destroyed is what the
    // sanitizers would report.
    CProtocol protocol;
    for (int round = 0; round < 20; ++round) {
        // The three pools are destroyed at the end of each round while the engine keeps running.
        auto list = std::make_unique<CProgListPool>(&m_engine);
        auto downloads = std::make_unique<CHttpDownloadPool>(&m_engine, m_dir.fn_sPath() + "/");
        auto contacts = std::make_unique<CProgClientConnPool>(&m_engine, &protocol);
        ASSERT_TRUE(m_engine.fn_bAddPool(list.get()));
        ASSERT_TRUE(m_engine.fn_bAddPool(downloads.get()));
        ASSERT_TRUE(m_engine.fn_bAddPool(contacts.get()));
        // Sleeping only on even rounds means some pools are destroyed right away and others after
        // the engine has had time to tick them.
        if (round % 2 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The engine goes on serving the pool that stayed.
    const std::string given = torrentBytes(2000, 3);
    fn_vWriteFile(www() + "/after.torrent", given);
    auto fetched = fetch(vodRecord("1111111111111111111111111111111111111111"),
                         m_dir.fn_sFile("after.torrent"), m_server.url("/after.torrent"));
    // The pool made in SetUp must still serve fetches after all the other pools are gone.
    EXPECT_TRUE(resultAtOnce(fetched));
    EXPECT_EQ(fn_sReadFile(m_dir.fn_sFile("after.torrent")), given);
}

TEST_F(TorrentFetch, AnUnwritableDestinationFailsOnceTheResponseIsHandled) {
    fn_vWriteFile(www() + "/given.torrent", torrentBytes(100, 3));
    auto result = fetch(vodRecord("1111111111111111111111111111111111111111"),
                        m_dir.fn_sFile("missing/given.torrent"), m_server.url("/given.torrent"));
    EXPECT_FALSE(resultAtOnce(result));
    // Exactly one request was made, so the failure comes from writing the response, not from
    // downloading it.
    EXPECT_EQ(m_server.requestCount("/given.torrent"), 1u);
}

TEST_F(TorrentFetch, AFailedDownloadWritesNothingAndFailsAtOnce) {
    fn_vWriteFile(www() + "/huge.torrent", torrentBytes(PROGRAM_TORRENT_MAX + 1, 4));
    // Listening and then closing the socket gives a port that most likely has no listener, so
    // connecting to it should be refused.
    uint16_t closedPort = 0;
    int listener = fn_nListenLoopback(closedPort);
    fn_vClose(listener);
    // Served cut to their first half: an orderly close short of the Content-Length,
    // and a reset.
    for (const char* name : {"cut.torrent", "reset.torrent"})
        fn_vWriteFile(www() + "/" + name, torrentBytes(5000, 6));
    fn_vWriteFile(www() + "/cut.torrent.cut", "");
    fn_vWriteFile(www() + "/reset.torrent.reset", "");
    const std::vector<std::string> urls = {m_server.url("/status/404"),
                                           m_server.url("/nohead"),
                                           m_server.url("/huge.torrent"),
                                           m_server.url("/switch/cut.torrent"),
                                           m_server.url("/switch/reset.torrent"),
                                           "http://127.0.0.1:" + std::to_string(closedPort) +
                                               "/a.torrent",
                                           "no address"};
    int n = 0;
    for (const std::string& url : urls) {
        // Each URL gets its own destination, so a file left behind by one case cannot be mistaken
        // for another's.
        const std::string destination = m_dir.fn_sFile("failed" + std::to_string(n++));
        auto result =
            fetch(vodRecord("1111111111111111111111111111111111111111"), destination, url);
        // A definite failure ends the wait without the clock moving on.
        EXPECT_FALSE(resultAtOnce(result)) << url;
        EXPECT_FALSE(fn_bFileExists(destination)) << url;
    }
}

TEST_F(TorrentFetch, AResponseAfterTheCallerGaveUpIsNeverWritten) {
    fn_vWriteFile(www() + "/late.torrent", torrentBytes(1000, 5));
    const std::string destination = m_dir.fn_sFile("late.torrent");
    auto result = fetch(vodRecord("1111111111111111111111111111111111111111"), destination,
                        m_server.url("/hold/late.torrent"));
    // The fetch is known to be waiting on the held download before the clock is moved.
    ASSERT_TRUE(fn_bWaitFor([&] { return m_server.requestCount("/hold/") == 1; }));
    EXPECT_FALSE(resultAfterLimit(result));
    // The response is released only after the caller gave up, so it arrives late.
    m_server.release();
    // Once the download's connection is gone nothing can arrive any more.
    ASSERT_TRUE(fn_bWaitFor([&] { return connections() == 0 && !m_pool->fn_bIsPageBusy(); }));
    EXPECT_FALSE(fn_bFileExists(destination));
}
