// The tracker engine against real servers on 127.0.0.1: opentracker, and scripted
// HTTP servers for redirects, raw requests and misbehaving trackers.
#include "CModuleVarRegistry.h"
#include "CPlatformFactory.h"
#include "CTimeService.h"
#include "CTrackerConnection.h"
#include "CTrackerProtocol.h"
#include "NetBuffers.h"
#include "TestTempDir.h"
#include "TestWait.h"
#include "TorrentBuilder.h"
#include "TrackerResponse.h"
#include "TrackerTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

using namespace tt;

namespace {
// Each test hashes its own seed, so its targets get an info-hash that no other test uses.
InfoHash makeHash(const std::string& seed) {
    InfoHash hash;
    std::string digest = fn_sSha1(seed);
    std::copy(digest.begin(), digest.end(), hash.begin());
    return hash;
}

std::string ok(const std::string& body) {
    return "HTTP/1.0 200 OK\r\n\r\n" + body;
}

std::string compactPeer(uint16_t port) {
    return std::string("\x7f\x00\x00\x01", 4) + static_cast<char>(port >> 8) +
           static_cast<char>(port & 0xFF);
}

// Gives the same encoding the engine writes for a 20-byte value: letters and digits stay, and
// every other byte becomes %XX in capitals, so 0x0F gives %0F.
std::string percent(const uint8_t* bytes) {
    std::string out;
    for (int i = 0; i < 20; ++i) {
        char text[4];
        std::snprintf(text, sizeof(text), "%%%02X", bytes[i]);
        out += std::isalnum(bytes[i]) ? std::string(1, static_cast<char>(bytes[i])) : text;
    }
    return out;
}

bool contains(const std::vector<PeerAddress>& peers, const PeerAddress& peer) {
    return std::find(peers.begin(), peers.end(), peer) != peers.end();
}
} // namespace

class TrackerEngine : public testing::Test {
protected:
    // Runs once for the whole suite, so the runtime and the network buffers are set up a single
    // time and shared by every test.
    static void SetUpTestSuite() {
        ASSERT_TRUE(CPlatformFactory::fn_rGet().fn_bInitRuntime());
        fn_vCreateNetBuffers();
    }

    // The engine stops before the time source is reset, so no engine thread reads the clock after
    // it goes back to the default. This also runs after tests that already stopped the engine
    // themselves.
    void TearDown() override {
        m_tracker.fn_vDeleteTracker();
        CTimeService::fn_pGet()->fn_vSetSource(nullptr);
    }

    // Starts the engine with a request period and a default tracker.
    void start(int periodMs, const std::string& defaultTracker = "http://0.0.0.0:1/announce") {
        // The request period sets how soon a target is announced again after its answer, and the
        // wanted-host count appears as numwant=300 in each request. All three values are written
        // before the engine starts.
        CModuleVarRegistry* registry = CModuleVarRegistry::fn_pGet();
        registry->fn_bSetVar("TRACKER:g_nDEF_TRACKER_REQUEST_PERIOD", std::to_string(periodMs));
        registry->fn_bSetVar("TRACKER:g_nMAX_HOST_WANTED_PERREQUEST", "300");
        registry->fn_bSetVar("TRACKER:g_sDEF_LOCAL_TRACKER_ADDR", defaultTracker);
        ASSERT_TRUE(m_tracker.fn_bStartTracker());
    }

    // Returns a copy taken from the pool's current list, so each call is a fresh snapshot. An
    // unknown id records a test failure and yields a default task.
    CTrackerTask task(int32_t id) {
        for (const CTrackerTask& task : m_tracker.fn_pGetPool()->fn_vGetTasks()) {
            if (task.nId == id)
                return task;
        }
        ADD_FAILURE() << "no target " << id;
        return {};
    }

    std::vector<CTrackerTask> tasks() { return m_tracker.fn_pGetPool()->fn_vGetTasks(); }

    // The id of the target just added by fn_bAddAnnounce.
    int32_t addAnnounce(const PeerAddress& tracker, uint16_t localPort, const InfoHash& hash) {
        EXPECT_TRUE(m_tracker.fn_bAddAnnounce(tracker, {"127.0.0.1", localPort}, hash.data()));
        // The new target is taken to be the last entry in the pool's list.
        return tasks().back().nId;
    }

    // A target counts as finished once it has started at least one announce (nLastStartMs set) and
    // none is under way.
    bool finished(int32_t id) { return !task(id).bInProgress && task(id).nLastStartMs != 0; }

    // Outlives the engine's threads: TearDown stops them first.
    CAdjustableClock m_clock;
    CTrackerProtocol m_tracker;
};

// opentracker serves only whitelisted hashes, so the hash is passed to it in hex. Both targets
// announce the same hash with different local ports, so each can learn the other's port only
// through the tracker.
TEST_F(TrackerEngine, TwoTargetsOfOneHashLearnEachOtherFromOpentracker) {
    const auto hash = makeHash("two targets");
    OpenTracker opentracker;
    std::string error;
    ASSERT_TRUE(opentracker.start({fn_sHex(hash.data(), 20)}, error)) << error;
    start(200);
    const PeerAddress trackerAddress{"127.0.0.1", opentracker.port()};
    const PeerAddress first{"127.0.0.1", 40001};
    const PeerAddress second{"127.0.0.1", 40002};
    int32_t a = addAnnounce(trackerAddress, first.usPort, hash);
    int32_t b = addAnnounce(trackerAddress, second.usPort, hash);
    ASSERT_TRUE(fn_bWaitFor([&] {
        return contains(task(a).vPeers, second) && contains(task(b).vPeers, first);
    })) << "the targets never learnt each other";

    // fn_bGetPeers gathers the peers of all targets of a hash, and fn_vGetPeerSources maps each
    // peer to the tracker it came from. An unknown hash gives false and leaves the list empty.
    std::vector<PeerAddress> peers;
    EXPECT_TRUE(m_tracker.fn_bGetPeers(hash.data(), peers));
    EXPECT_EQ(peers, (std::vector<PeerAddress>{first, second}));
    std::map<PeerAddress, PeerAddress> sources;
    m_tracker.fn_vGetPeerSources(hash.data(), sources);
    EXPECT_EQ(sources, (std::map<PeerAddress, PeerAddress>{{first, trackerAddress},
                                                           {second, trackerAddress}}));
    std::vector<PeerAddress> none;
    EXPECT_FALSE(m_tracker.fn_bGetPeers(makeHash("other").data(), none));
    EXPECT_TRUE(none.empty());

    m_tracker.fn_vForgetHash(hash.data());
    EXPECT_TRUE(tasks().empty());
}

TEST_F(TrackerEngine, ARedirectIsFollowedAndEveryRequestGoesToAnnounce) {
    const auto hash = makeHash("redirect");
    OpenTracker opentracker;
    std::string error;
    ASSERT_TRUE(opentracker.start({fn_sHex(hash.data(), 20)}, error)) << error;
    ScriptedHttpServer redirector([&](const std::string&) {
        return "HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:" +
               std::to_string(opentracker.port()) + "/elsewhere/tracker.php?x=1\r\n\r\n";
    });
    // The default tracker is opentracker itself, so the announce task creates two targets. The
    // redirected one comes first in the list.
    start(60000, opentracker.announceUrl());
    BTVODTaskInfo info;
    std::copy(hash.begin(), hash.end(), info.aInfoHash);
    info.vTrackers = {"http://127.0.0.1:" + std::to_string(redirector.port()) + "/tr/a.php?k=1"};
    ASSERT_TRUE(m_tracker.fn_bAnnounceTask(info, {"127.0.0.1", 40011}));
    ASSERT_EQ(tasks().size(), 2u);
    const int32_t redirected = tasks().front().nId;
    EXPECT_EQ(task(redirected).cTracker, (PeerAddress{"127.0.0.1", redirector.port()}));

    // The only way to peers for this target is the redirect to opentracker, which
    // answers announces on /announce alone.
    ASSERT_TRUE(fn_bWaitFor([&] {
        return contains(task(redirected).vPeers, {"127.0.0.1", 40011});
    }));
    // The torrent's path /tr/a.php?k=1 is not used: the one request the redirector saw already
    // went to /announce.
    ASSERT_EQ(redirector.requestCount(), 1u);
    EXPECT_EQ(redirector.requests()[0].rfind("GET /announce?info_hash=", 0), 0u)
        << redirector.requests()[0];
}

// The whole request is compared byte for byte, the peer id included, and numwant carries the 300
// set in start.
TEST_F(TrackerEngine, TheRawRequestIsTheAnnounceText) {
    const auto hash = makeHash("raw request");
    ScriptedHttpServer server([](const std::string&) { return ok(dict({{"interval", num(5)}})); });
    start(60000);
    int32_t id = addAnnounce({"127.0.0.1", server.port()}, 16881, hash);
    ASSERT_TRUE(fn_bWaitFor([&] { return finished(id); }));
    ASSERT_EQ(server.requestCount(), 1u);
    const std::string expected =
        "GET /announce?info_hash=" + percent(hash.data()) +
        "&peer_id=" + percent(m_tracker.fn_pGetPool()->fn_pGetPeerId()) +
        "&ip=127.0.0.1&port=16881&uploaded=0&downloaded=0&left=0&compact=1&numwant=300"
        " HTTP/1.0\r\nUser_Agent: TARN\r\nHost: 127.0.0.1:" +
        std::to_string(server.port()) + "\r\n\r\n\r\n";
    EXPECT_EQ(server.requests()[0], expected);
    // No byte of the pool's peer id may be 255.
    for (int i = 0; i < 20; ++i)
        EXPECT_LE(m_tracker.fn_pGetPool()->fn_pGetPeerId()[i], 254);
}

TEST_F(TrackerEngine, DictionaryPeersAreMergedAndAFailureReasonGivesNone) {
    const auto hash = makeHash("dictionary");
    const std::string peersBody =
        dict({{"interval", num(5)},
              {"peers", list({dict({{"ip", str("192.0.2.9")}, {"port", num(7000)}}),
                              dict({{"ip", str("192.0.2.1")}, {"port", num(7000)}}),
                              dict({{"ip", str("192.0.2.9")}, {"port", num(7000)}})})}});
    ScriptedHttpServer listing([&](const std::string&) { return ok(peersBody); });
    ScriptedHttpServer refusing([](const std::string&) {
        return ok(dict({{"failure reason", str("unregistered torrent")},
                        {"interval", num(5)},
                        {"peers", str(compactPeer(9))}}));
    });
    start(200);
    int32_t listed = addAnnounce({"127.0.0.1", listing.port()}, 1, hash);
    int32_t refused = addAnnounce({"127.0.0.1", refusing.port()}, 1, hash);
    // A second request to each server, with the 200 ms period, shows that the first answer was
    // handled before the peers are checked.
    ASSERT_TRUE(fn_bWaitFor([&] {
        return listing.requestCount() >= 2 && refusing.requestCount() >= 2;
    })) << "targets were not announced again after their answers";
    EXPECT_EQ(task(listed).vPeers,
              (std::vector<PeerAddress>{{"192.0.2.1", 7000}, {"192.0.2.9", 7000}}));
    EXPECT_TRUE(task(refused).vPeers.empty());
}

// The silent server holds its connection open. With a 100 ms period the other target is announced
// at least three times while the held one is not asked again.
TEST_F(TrackerEngine, AnAnnounceInProgressIsNotRepeatedUntilItEnds) {
    const auto hash = makeHash("in progress");
    ScriptedHttpServer silent([](const std::string&) { return std::string(); });
    ScriptedHttpServer answering([](const std::string&) {
        return ok(dict({{"interval", num(5)}}));
    });
    start(100);
    int32_t held = addAnnounce({"127.0.0.1", silent.port()}, 1, hash);
    addAnnounce({"127.0.0.1", answering.port()}, 1, hash);
    ASSERT_TRUE(
        fn_bWaitFor([&] { return silent.heldCount() == 1 && answering.requestCount() >= 3; }));
    EXPECT_EQ(silent.requestCount(), 1u);
    EXPECT_TRUE(task(held).bInProgress);
    // Closing the held connection without an answer ends that announce, and a new one is then
    // sent.
    silent.release();
    ASSERT_TRUE(fn_bWaitFor([&] { return silent.requestCount() >= 2; }))
        << "the target was not announced again after the tracker closed";
}

// The adjustable clock becomes the time source before the engine starts, so the answer timeout is
// reached by advancing it rather than by waiting.
TEST_F(TrackerEngine, AnUnansweredAnnounceFailsAfterThirtySeconds) {
    CTimeService::fn_pGet()->fn_vSetSource(&m_clock);
    const auto hash = makeHash("unanswered");
    ScriptedHttpServer silent([](const std::string&) { return std::string(); });
    start(60000);
    int32_t id = addAnnounce({"127.0.0.1", silent.port()}, 1, hash);
    ASSERT_TRUE(fn_bWaitFor([&] { return silent.heldCount() == 1; }));
    // One second short of ANSWER_TIMEOUT_MS the announce must still be open; two more seconds put
    // the clock one second past it.
    m_clock.fn_vAdvanceMillis(CTrackerConnection::ANSWER_TIMEOUT_MS - 1000);
    ASSERT_TRUE(task(id).bInProgress);
    m_clock.fn_vAdvanceMillis(2000);
    ASSERT_TRUE(fn_bWaitFor([&] { return !task(id).bInProgress; }));
    EXPECT_TRUE(task(id).vPeers.empty());
    // With a 60000 ms period no new announce is due, so the silent server must still have seen
    // only the first request.
    EXPECT_EQ(silent.requestCount(), 1u);
}

// The port is captured by reference and set after construction, since it is known only once the
// server listens; the script runs only when a request arrives. Every answer redirects back to the
// same server, so the count is the first request plus one per followed redirect.
TEST_F(TrackerEngine, RedirectLoopsEndAfterAFewHops) {
    const auto hash = makeHash("loop");
    uint16_t port = 0;
    ScriptedHttpServer looping([&](const std::string&) {
        return "HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(port) +
               "/again\r\n\r\n";
    });
    port = looping.port();
    start(60000);
    int32_t id = addAnnounce({"127.0.0.1", port}, 1, hash);
    ASSERT_TRUE(fn_bWaitFor([&] { return finished(id); }));
    EXPECT_EQ(looping.requestCount(), 1u + CTrackerConnection::MAX_REDIRECTS);
}

TEST_F(TrackerEngine, ResponseBodiesAreBounded) {
    const auto hash = makeHash("bounded");
    // Builds a bencoded answer with one compact peer and a padding string. The body ends 14 bytes,
    // less the digits of the padding length, short of size, so the small one stays below
    // TRACKER_MAX_BODY and the large one goes above it.
    auto paddedBody = [](size_t size) {
        std::string head = "d8:intervali5e5:peers6:" + compactPeer(4242) + "7:padding";
        std::string padding(size - head.size() - 16, 'p');
        return head + std::to_string(padding.size()) + ":" + padding + "e";
    };
    const std::string small = paddedBody(TRACKER_MAX_BODY - 1000);
    const std::string large = paddedBody(TRACKER_MAX_BODY + 1000);
    ScriptedHttpServer fits([&](const std::string&) { return ok(small); });
    ScriptedHttpServer tooLong([&](const std::string&) { return ok(large); });
    start(60000);
    int32_t fitting = addAnnounce({"127.0.0.1", fits.port()}, 1, hash);
    int32_t overlong = addAnnounce({"127.0.0.1", tooLong.port()}, 1, hash);
    ASSERT_TRUE(fn_bWaitFor([&] { return finished(fitting) && finished(overlong); }));
    // The peer sits at the start of both bodies, yet the overlong answer yields none, so it is not
    // parsed in part.
    EXPECT_EQ(task(fitting).vPeers, (std::vector<PeerAddress>{{"127.0.0.1", 4242}}));
    EXPECT_TRUE(task(overlong).vPeers.empty());
}

TEST_F(TrackerEngine, UnusableTrackerUrlsMakeTargetsWhoseAnnouncesFail) {
    const auto hash = makeHash("unusable");
    start(60000, "http://127.0.0.1:6969"); // a port without a path: port 0
    BTVODTaskInfo info;
    std::copy(hash.begin(), hash.end(), info.aInfoHash);
    info.vTrackers = {"udp://tracker.example:80/announce"};
    ASSERT_TRUE(m_tracker.fn_bAnnounceTask(info, {"0.0.0.0", 0}));
    std::vector<CTrackerTask> all = tasks();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].cTracker, (PeerAddress{"0.0.0.0", 0}));
    EXPECT_EQ(all[1].cTracker, (PeerAddress{"127.0.0.1", 0}));
    ASSERT_TRUE(fn_bWaitFor([&] { return finished(all[0].nId) && finished(all[1].nId); }));
}

TEST_F(TrackerEngine, LoadAndAnnounceTakesTheTorrentsTrackersAndTheDefault) {
    CTestTempDir dir;
    ScriptedHttpServer first([](const std::string&) { return ok(dict({{"interval", num(5)}})); });
    ScriptedHttpServer second([](const std::string&) { return ok(dict({{"interval", num(5)}})); });
    ScriptedHttpServer fallback([](const std::string&) {
        return ok(dict({{"interval", num(5)}}));
    });
    auto url = [](const ScriptedHttpServer& server) {
        return "http://127.0.0.1:" + std::to_string(server.port()) + "/announce";
    };
    const std::string path =
        dir.fn_sWrite("t.torrent", torrent(singleInfo("m.rm", 1000),
                                           {{"announce", str(url(first))},
                                            {"announce-list", list({list({str(url(second))})})}}));
    start(60000, url(fallback));
    BTVODTaskInfo info;
    testing::internal::CaptureStdout();
    // fn_bLoadAndAnnounce prints each tracker URL it takes. It makes one target per tracker of the
    // torrent plus one for the default.
    ASSERT_TRUE(m_tracker.fn_bLoadAndAnnounce(path, {"127.0.0.1", 5}, info));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("annouce : " + url(first) + "\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("another annouce : " + url(second) + "\n"), std::string::npos)
        << printed;
    EXPECT_EQ(tasks().size(), 3u);
    EXPECT_TRUE(fn_bWaitFor([&] {
        return first.requestCount() == 1 && second.requestCount() == 1 &&
               fallback.requestCount() == 1;
    }));

    uint8_t hash[20];
    int32_t pieceLength = 0;
    int32_t pieceCount = 0;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(
        m_tracker.fn_bLoadAndAnnounceEx(path, {"127.0.0.1", 5}, hash, pieceLength, pieceCount));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(pieceLength, 16384);
    EXPECT_EQ(pieceCount, 1);
    EXPECT_TRUE(std::equal(hash, hash + 20, info.aInfoHash));
    EXPECT_EQ(tasks().size(), 5u); // the torrent's two trackers, not the default one
    testing::internal::CaptureStdout();
    // Missing files fail in both forms and add no targets.
    EXPECT_FALSE(m_tracker.fn_bLoadAndAnnounceHash(dir.fn_sFile("missing.torrent"), {}, hash));
    EXPECT_FALSE(m_tracker.fn_bLoadAndAnnounce(dir.fn_sFile("missing.torrent"), {}, info));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(tasks().size(), 5u);
}

TEST_F(TrackerEngine, StoppingWithAnAnnounceOpenLosesNothingAndRefusesNewTargets) {
    const auto hash = makeHash("shutdown");
    ScriptedHttpServer silent([](const std::string&) { return std::string(); });
    start(60000);
    addAnnounce({"127.0.0.1", silent.port()}, 1, hash);
    ASSERT_TRUE(fn_bWaitFor([&] { return silent.heldCount() == 1; }));
    // Stopping must return while the announce is still held open. TearDown then calls
    // fn_vDeleteTracker again on the stopped engine.
    m_tracker.fn_vDeleteTracker();
    EXPECT_EQ(m_tracker.fn_pGetPool(), nullptr);
    EXPECT_FALSE(m_tracker.fn_bAddAnnounce({"127.0.0.1", silent.port()}, {}, hash.data()));
    std::vector<PeerAddress> peers;
    EXPECT_FALSE(m_tracker.fn_bGetPeers(hash.data(), peers));
}
