#include "BTVODScheduleMath.h"
#include "SchedulerTestHost.h"
#include "TaskSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace {
constexpr int32_t kPieceLength = 65536; // 8 VOD pieces per torrent piece
constexpr int32_t kPieces = 40;

BTVODTaskInfo taskInfo() {
    BTVODTaskInfo info;
    info.nTaskKey = 3;
    info.nPieceLength = kPieceLength;
    info.nPieceCount = kPieces;
    info.nTotalLength = kPieceLength * kPieces;
    return info;
}

std::set<uint32_t> piecesOf(const std::vector<PostedRequest>& requests) {
    std::set<uint32_t> pieces;
    for (const PostedRequest& r : requests)
        pieces.insert(r.nPiece);
    return pieces;
}

std::set<uint32_t> range(uint32_t first, uint32_t last) {
    std::set<uint32_t> out;
    for (uint32_t i = first; i <= last; ++i)
        out.insert(i);
    return out;
}

class Schedule : public ::testing::Test {
protected:
    void make(std::vector<uint8_t> present = {}) {
        m_pTask = std::make_unique<TaskSchedule>(taskInfo(), &m_cHost, present);
        m_pTask->fn_vSetWindow(m_cHost.cWindow);
    }
    // One run's steps 5-12 as the scheduler makes them.
    void run(bool refresh = true) {
        if (refresh)
            m_pTask->fn_vRefresh(m_cHost.cSnapshot);
        m_pTask->fn_vSetWindow(m_cHost.cWindow);
        m_pTask->fn_vCheckVerification();
        m_pTask->fn_vUpdateDeadlines();
        m_pTask->fn_vUpdateBusyTimes();
        m_pTask->fn_vRequestEmergent(m_nNow);
        m_pTask->fn_vRequestOrdinary(m_nNow);
    }
    const NeighbourRecord& neighbour(uint16_t port) {
        return m_pTask->fn_rNeighbours().at(fn_cPeer(port));
    }
    std::vector<uint32_t> queueOf(uint16_t port) {
        std::vector<uint32_t> pieces;
        for (const auto& request : neighbour(port).lQueue)
            pieces.push_back(request->pPiece->nIndex);
        return pieces;
    }

    CSchedulerTestHost m_cHost;
    std::unique_ptr<TaskSchedule> m_pTask;
    int64_t m_nNow = 1000000;
};
} // namespace

TEST(ScheduleMath, PieceTimesAndDeadlines) {
    EXPECT_NEAR(fn_fPieceTimeMs(500000.0f), 131.072, 0.001);
    PlaybackWindow window;
    window.nFirstMissing = 100;
    window.nTailStart = 300;
    window.nEndPiece = 320;
    const double t = fn_fPieceTimeMs(window.fBitRate);
    struct Case {
        uint32_t piece;
        uint32_t want;
    };
    const Case cases[] = {
        {100, 0},
        {101, 131},
        {110, 1310},
        {299, fn_nSaturateMs(199 * t)},
        {300, 0}, // the tail (the media index) is needed at once
        {320, 0},
        {321, fn_nSaturateMs(221 * t)},
        {99, BTVOD_SCHEDULE_NEVER}, // behind the first missing piece: not urgent
        {0, BTVOD_SCHEDULE_NEVER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fn_nDeadlineMs(c.piece, window, t), c.want) << "piece " << c.piece;
}

TEST(ScheduleMath, ExpectedTimesSaturateForUnmeasuredNeighbours) {
    // 8192 x 1000 / (rate + 0.000001), the fraction dropped.
    EXPECT_EQ(fn_nPieceMs(1000000.0f), 8u);
    EXPECT_EQ(fn_nPieceMs(100000.0f), 81u);
    EXPECT_EQ(fn_nPieceMs(0.0f), UINT32_MAX);
    EXPECT_EQ(fn_nAddMs(UINT32_MAX - 1, 5), UINT32_MAX);
    EXPECT_EQ(fn_nAddMs(3, 4), 7u);
    EXPECT_EQ(fn_nEmergentWorkload(0, 0.0f), 0u);
    EXPECT_EQ(fn_nEmergentWorkload(3, 100000.0f), 245u);
    // Unmeasured neighbours are beyond every measured one, yet still comparable.
    EXPECT_GT(fn_nEmergentWorkload(1, 0.0f), fn_nEmergentWorkload(1000, 1.0f));
    EXPECT_LT(fn_nEmergentWorkload(1, 0.0f), fn_nEmergentWorkload(2, 0.0f));
}

TEST(ScheduleMath, LimitsRiseFourfoldToTwiceThePerNeighbourCountAndFallToTwo) {
    struct Step {
        float rate;
        int32_t want;
    };
    // A rising rate: 8 -> 32 -> 64, held at 64 (2 x 32).
    int32_t limit = 8;
    float previous = 0;
    for (Step s : {Step{100, 32}, Step{200, 64}, Step{300, 64}}) {
        limit = fn_nAdaptLimit(limit, s.rate, previous, 32);
        previous = s.rate;
        EXPECT_EQ(limit, s.want);
    }
    // A falling (or flat) rate: 8 -> 7 -> 6 -> 5 -> 4 -> 3 -> 2, then stays at 2.
    limit = 8;
    previous = 1000;
    for (int32_t want : {7, 6, 5, 4, 3, 2, 2, 2}) {
        limit = fn_nAdaptLimit(limit, previous - 1, previous, 32);
        previous -= 1;
        EXPECT_EQ(limit, want);
    }
    EXPECT_EQ(fn_nAdaptLimit(50, 5, 5, 32), 45); // equal is not a rise
    EXPECT_EQ(fn_nAdaptLimit(20, 6, 5, 4), 8);   // bound follows the setting
}

TEST(ScheduleMath, AFastNeighbourKeepsSixtyFourMillisecondsOfTransferQueued) {
    struct Case {
        int32_t limit;
        float rate; // bytes per second
        int32_t want;
    };
    for (Case c : {
             Case{8, 0.0f, 8},      // unmeasured: the adapted limit
             Case{8, -5.0f, 8},     // nonsense rates change nothing
             Case{8, 1e6f, 8},      // 64 ms at 1 MB/s is 7.8 pieces: within the limit
             Case{8, 2e6f, 16},     // 15.6 pieces, rounded up
             Case{2, 3e6f, 24},     // 23.4 pieces
             Case{64, 1e5f, 64},    // never below the adapted limit
             Case{8, 2e7f, 157},    // 156.25 pieces
             Case{8, 1e8f, 256},    // at most 256 (2 MiB)
             Case{8, 3.0e38f, 256}, // huge rates saturate
             Case{300, 1e8f, 300},  // a higher limit stays
         }) {
        EXPECT_EQ(fn_nPipelineLimit(c.limit, c.rate), c.want) << c.limit << " " << c.rate;
    }
}

TEST(ScheduleMath, SeekDetection) {
    // 64 pieces; pieces 0-23 requested or present, 24-31 not, 32-63 requested.
    std::vector<uint8_t> bits = {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        int32_t last, now;
        bool cancel;
    };
    const Case cases[] = {
        {0, 0, false},  {0, 23, false},  // through requested or present pieces
        {0, 24, false},                  // the byte with holes is not yet passed whole
        {0, 31, false}, {0, 32, true},   // past pieces 24-31
        {10, 40, true}, {33, 60, false}, // ahead of the holes
        {40, 39, true},                  // backwards always cancels
        {40, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fn_bSeekCancels(bits, 64, c.last, c.now), c.cancel) << c.last << " -> " << c.now;
    // Bits at or beyond the VOD piece count are not holes.
    EXPECT_FALSE(fn_bSeekCancels({0xFF, 0xF0}, 12, 0, 16));
}

TEST(ScheduleMath, EmergentChoiceKeepsTheFirstMetAmongEqualWorkloads) {
    struct Case {
        std::vector<uint64_t> loads;
        size_t k;
        std::vector<size_t> want;
    };
    const Case cases[] = {
        {{5, 5, 5, 5}, 2, {0, 1}},
        {{5, 3, 5, 3}, 2, {1, 3}},
        {{9, 1, 9, 0}, 2, {3, 1}},
        {{7, 7, 2}, 2, {2, 0}},
        {{4}, 2, {0}},
        {{}, 2, {}},
        {{1, 2, 3}, 0, {}},
        {{UINT64_MAX, 3}, 2, {1}}, // an entry never below an empty slot stays out
    };
    for (const Case& c : cases)
        EXPECT_EQ(fn_vPickLeastLoaded(c.loads, c.k), c.want);
}

TEST_F(Schedule, ANewUnwatchedTaskAsksForItsFirstPiecesUrgentlyThenOrdinarilyUpwards) {
    m_cHost.cSnapshot[fn_cPeer(1)] = fn_cSeeder(kPieces, 1e6f);
    make();
    // With one neighbour at the initial limit of 8, each round asks for the next 8
    // of pieces 0-31, all urgent (the tail list, pieces 0-7, is the same range).
    for (uint32_t round = 0; round < 4; ++round) {
        run(round == 0);
        const std::vector<PostedRequest> asked = m_cHost.fn_vTakeRequests();
        EXPECT_EQ(piecesOf(asked), range(8 * round, 8 * round + 7)) << "round " << round;
        EXPECT_EQ(neighbour(1).nEmergent, 8);
        std::vector<uint32_t> delivered;
        for (const PostedRequest& r : asked)
            delivered.push_back(r.nPiece);
        m_pTask->fn_vFinishPieces(fn_cPeer(1), delivered);
    }
    // Once pieces 0-31 are present, ordinary requests proceed from 32.
    run(false);
    EXPECT_EQ(piecesOf(m_cHost.fn_vTakeRequests()), range(32, 39));
    EXPECT_EQ(neighbour(1).nEmergent, 0);
    EXPECT_EQ(neighbour(1).nRequests, 8);
}

TEST_F(Schedule, AnUrgentPieceGoesToTwoNeighboursAndPushesTheirOrdinaryRequestsAside) {
    m_cHost.cWindow.nPlayPiece = 0;
    m_cHost.cSnapshot[fn_cPeer(1)] = fn_cSeeder(kPieces, 1e6f);
    m_cHost.cSnapshot[fn_cPeer(2)] = fn_cSeeder(kPieces, 1e6f);
    m_cHost.cSnapshot[fn_cPeer(3)] = fn_cSeeder(kPieces, 1e6f);
    // Pieces 0-31 present: nothing is urgent yet.
    make(std::vector<uint8_t>(4, 0xFF));
    for (int i = 0; i < 3; ++i)
        run();                                    // each neighbour up to its limit
    EXPECT_EQ(m_pTask->fn_rPieces().size(), 24u); // three neighbours x 8
    EXPECT_TRUE(m_cHost.vCancels.empty());
    // The play position jumps forward to piece 200: urgent pieces 200-231.
    m_cHost.vCancels.clear();
    m_cHost.cWindow.nPlayPiece = 200;
    m_pTask->fn_vCancelAll(); // as the scheduler's seek detection does
    m_cHost.vCancels.clear();
    m_cHost.fn_vTakeRequests();
    run();
    // Equal workloads: each urgent piece goes to the two neighbours met first that
    // carry the fewest urgent requests, so the three share them in turn.
    const PieceRecord& first = m_pTask->fn_rPieces().at(200);
    ASSERT_EQ(first.vRequests.size(), 2u);
    std::set<uint16_t> ports;
    for (const PieceRequest* r : first.vRequests)
        ports.insert(r->pNeighbour->cPeer.usPort);
    EXPECT_EQ(ports, (std::set<uint16_t>{1, 2}));
    const PieceRecord& second = m_pTask->fn_rPieces().at(201);
    ports.clear();
    for (const PieceRequest* r : second.vRequests)
        ports.insert(r->pNeighbour->cPeer.usPort);
    EXPECT_EQ(ports, (std::set<uint16_t>{1, 3}));
    for (uint16_t port : {1, 2, 3})
        for (const auto& request : neighbour(port).lQueue)
            EXPECT_TRUE(request->bEmergent) << "neighbour " << port;
}

TEST_F(Schedule, UrgentRequestsCancelTheNeighboursOrdinaryOnes) {
    m_cHost.cSnapshot[fn_cPeer(1)] = fn_cSeeder(kPieces, 1e6f);
    make(std::vector<uint8_t>(4, 0xFF)); // pieces 0-31 present
    run();
    EXPECT_EQ(piecesOf(m_cHost.fn_vTakeRequests()), range(32, 39));
    // Piece 33 arrives; play moves into the requested range so 40-63 become urgent.
    m_pTask->fn_vFinishPieces(fn_cPeer(1), {32});
    m_cHost.cWindow.nPlayPiece = 32;
    run(false);
    // Every ordinary request of the neighbour was withdrawn with a CANCEL.
    std::set<uint32_t> cancelled;
    for (const PostedRequest& c : m_cHost.vCancels)
        cancelled.insert(c.nPiece);
    EXPECT_EQ(cancelled, range(33, 39));
    for (const auto& request : neighbour(1).lQueue)
        EXPECT_TRUE(request->bEmergent);
}

TEST_F(Schedule, DeliveryOfALaterPieceResendsTheSkippedOnesBehindTheQueue) {
    m_cHost.cSnapshot[fn_cPeer(1)] = fn_cSeeder(kPieces, 1e6f);
    make(std::vector<uint8_t>(4, 0xFF));
    run();
    ASSERT_EQ(queueOf(1), (std::vector<uint32_t>{32, 33, 34, 35, 36, 37, 38, 39}));
    m_cHost.fn_vTakeRequests();
    m_pTask->fn_vFinishPieces(fn_cPeer(1), {34});
    EXPECT_EQ(queueOf(1), (std::vector<uint32_t>{35, 36, 37, 38, 39, 32, 33}));
    const auto resent = m_cHost.fn_vTakeRequests();
    ASSERT_EQ(resent.size(), 2u);
    EXPECT_EQ(resent[0].nPiece, 32u);
    EXPECT_EQ(resent[1].nPiece, 33u);
    EXPECT_TRUE(m_pTask->fn_bPresent(34));
    EXPECT_TRUE(m_cHost.vCancels.empty());
}

TEST_F(Schedule, APieceThatWouldMissItsDeadlineMovesToAFasterNeighbour) {
    m_cHost.cWindow.nPlayPiece = 0;
    m_cHost.cWindow.nFirstMissing = 32;
    m_cHost.cSnapshot[fn_cPeer(1)] = fn_cSeeder(kPieces, 8192.0f); // 1 s a piece
    make(std::vector<uint8_t>(4, 0xFF));
    run();
    ASSERT_EQ(queueOf(1), (std::vector<uint32_t>{32, 33, 34, 35, 36, 37, 38, 39}));
    // A fast neighbour appears; piece 39 is expected after 8 s but plays in 0.9 s.
    m_cHost.cSnapshot[fn_cPeer(2)] = fn_cSeeder(kPieces, 8192000.0f);
    m_pTask->fn_vRefresh(m_cHost.cSnapshot);
    m_pTask->fn_vUpdateDeadlines();
    m_pTask->fn_vUpdateBusyTimes();
    m_cHost.fn_vTakeRequests();
    m_pTask->fn_vReschedule(m_nNow);
    // Pieces 33 onwards (deadline below their expected time) moved; 32 (deadline 0,
    // expected 1000 ms) too: the fast neighbour now serves all of them.
    for (uint32_t piece = 32; piece <= 39; ++piece) {
        const PieceRecord& record = m_pTask->fn_rPieces().at(piece);
        ASSERT_EQ(record.vRequests.size(), 1u) << piece;
        EXPECT_EQ(record.vRequests[0]->pNeighbour->cPeer.usPort, 2) << piece;
    }
    EXPECT_EQ(m_cHost.vCancels.size(), 8u);
    EXPECT_TRUE(queueOf(1).empty());
}

TEST_F(Schedule, NoNeighbourIsAskedTwiceForOnePiece) {
    m_cHost.cSnapshot[fn_cPeer(1)] = fn_cSeeder(kPieces, 0.0f); // not yet measured
    make(std::vector<uint8_t>(4, 0xFF));
    run();
    m_cHost.fn_vTakeRequests();
    m_pTask->fn_vReschedule(m_nNow);
    EXPECT_TRUE(m_cHost.fn_vTakeRequests().empty());
    EXPECT_TRUE(m_cHost.vCancels.empty());
    for (const auto& [index, record] : m_pTask->fn_rPieces())
        EXPECT_EQ(record.vRequests.size(), 1u);
}

TEST_F(Schedule, ANeighbourThatChokesLosesItsRequestsAndIsNotChosenUntilItUnchokes) {
    m_cHost.cSnapshot[fn_cPeer(1)] = fn_cSeeder(kPieces, 1e6f);
    make(std::vector<uint8_t>(4, 0xFF));
    run();
    m_cHost.fn_vTakeRequests();
    m_pTask->fn_vPeerChoked(fn_cPeer(1));
    EXPECT_TRUE(m_pTask->fn_rPieces().empty());
    EXPECT_FALSE(m_pTask->fn_bRequestedOrPresent(32));
    EXPECT_EQ(neighbour(1).fRate, 0.0f);
    run(false);
    EXPECT_TRUE(m_cHost.fn_vTakeRequests().empty());
    run(true); // the next refresh sees it unchoked
    EXPECT_EQ(piecesOf(m_cHost.fn_vTakeRequests()), range(32, 39));
}

TEST_F(Schedule, AGoneNeighboursPiecesAreAskedOfOthersAndItsRecordIsPurgedLater) {
    m_cHost.cSnapshot[fn_cPeer(1)] = fn_cSeeder(kPieces, 1e6f);
    make(std::vector<uint8_t>(4, 0xFF));
    run();
    m_cHost.fn_vTakeRequests();
    m_pTask->fn_vPeerGone(fn_cPeer(1), m_nNow);
    EXPECT_TRUE(m_pTask->fn_rPieces().empty());
    EXPECT_TRUE(m_cHost.vCancels.empty());
    m_cHost.cSnapshot[fn_cPeer(2)] = fn_cSeeder(kPieces, 1e6f);
    run();
    for (const PostedRequest& r : m_cHost.fn_vTakeRequests())
        EXPECT_EQ(r.cPeer.usPort, 2);
    m_pTask->fn_vPurge(m_nNow + TaskSchedule::GONE_KEEP_MS);
    EXPECT_EQ(m_pTask->fn_rNeighbours().count(fn_cPeer(1)), 1u);
    m_pTask->fn_vPurge(m_nNow + TaskSchedule::GONE_KEEP_MS + 1);
    EXPECT_EQ(m_pTask->fn_rNeighbours().count(fn_cPeer(1)), 0u);
    // A neighbour that comes back is used again.
    m_pTask->fn_vPeerGone(fn_cPeer(2), m_nNow);
    m_pTask->fn_vPeerConnected(fn_cPeer(2));
    EXPECT_FALSE(neighbour(2).bGone);
}

TEST_F(Schedule, OnlyNeighboursThatHaveTheTorrentPieceAreAsked) {
    BTVODNeighbourState partial = fn_cSeeder(kPieces, 1e6f);
    partial.cPieces.fn_vResetClear(kPieces);
    partial.cPieces.fn_vSetBit(5); // VOD pieces 40-47
    m_cHost.cSnapshot[fn_cPeer(1)] = partial;
    make(std::vector<uint8_t>(4, 0xFF));
    run();
    EXPECT_EQ(piecesOf(m_cHost.fn_vTakeRequests()), range(40, 47));
}

TEST_F(Schedule, HaveWaitsForTheStoresCheck) {
    m_cHost.cSnapshot[fn_cPeer(1)] = fn_cSeeder(kPieces, 1e6f);
    make(std::vector<uint8_t>(4, 0xFF)); // torrent pieces 0-3 written, not yet checked
    m_pTask->fn_vAwaitChecks();
    EXPECT_EQ(m_pTask->fn_rAwaitingCheck(), (std::set<uint32_t>{0, 1, 2, 3}));
    run();
    EXPECT_TRUE(m_cHost.vHaves.empty());
    m_cHost.sVerified = {0, 1, 2, 3};
    run(false);
    EXPECT_EQ(m_cHost.vHaves, (std::vector<uint32_t>{0, 1, 2, 3}));
    m_pTask->fn_vFinishPieces(fn_cPeer(1), {32, 33, 34, 35, 36, 37, 38});
    run(false);
    EXPECT_EQ(m_cHost.vHaves.size(), 4u); // torrent piece 4 lacks VOD piece 39
    m_pTask->fn_vFinishPieces(fn_cPeer(1), {39});
    run(false);
    EXPECT_EQ(m_cHost.vHaves.size(), 4u); // complete, not yet checked
    m_cHost.sVerified.insert(4);
    run(false);
    EXPECT_EQ(m_cHost.vHaves.back(), 4u);
    EXPECT_TRUE(m_pTask->fn_rAwaitingCheck().empty());
}

TEST_F(Schedule, ARejectedPieceIsAskedForAgainAndOnlyItsWrongSupplierIsDropped) {
    for (uint16_t port = 1; port <= 3; ++port)
        m_cHost.cSnapshot[fn_cPeer(port)] = fn_cSeeder(kPieces, 1e6f);
    make(std::vector<uint8_t>(4, 0xFF));
    // Torrent piece 4 (VOD 32-39): neighbour 1 supplies all but VOD piece 39, which
    // neighbour 2 supplies with wrong bytes.
    m_pTask->fn_vFinishPieces(fn_cPeer(1), {32, 33, 34, 35, 36, 37, 38});
    m_pTask->fn_vFinishPieces(fn_cPeer(2), {39});
    BTVODFailedPiece failed;
    failed.nPiece = 4;
    for (uint8_t v = 32; v <= 38; ++v)
        failed.vVodDigests.push_back(fn_aDigest(v)); // right bytes
    failed.vVodDigests.push_back(fn_aDigest(200));   // wrong bytes
    m_cHost.vFailed = {failed};
    m_cHost.fn_vTakeRequests();
    run();
    // Nobody supplied all of it, so nobody is dropped yet...
    EXPECT_TRUE(m_cHost.vRejected.empty());
    // ...and its VOD pieces are asked for again, of neighbour 3 alone (it supplied
    // none of them), so that the next check tells right from wrong.
    EXPECT_FALSE(m_pTask->fn_bPresent(32));
    EXPECT_EQ(m_pTask->fn_rPinned().at(4).usPort, 3);
    std::set<uint32_t> again;
    for (const PostedRequest& r : m_cHost.fn_vTakeRequests())
        if (r.nPiece >= 32 && r.nPiece <= 39) {
            EXPECT_EQ(r.cPeer.usPort, 3) << r.nPiece;
            again.insert(r.nPiece);
        }
    EXPECT_EQ(again, range(32, 39));
    // Once the piece is right, the one whose bytes differed is dropped.
    m_pTask->fn_vFinishPieces(fn_cPeer(3), {32, 33, 34, 35, 36, 37, 38, 39});
    std::vector<BTVODPieceDigest> right;
    for (uint8_t v = 32; v <= 39; ++v)
        right.push_back(fn_aDigest(v));
    m_cHost.mRightDigests[4] = right;
    m_cHost.sVerified.insert(4);
    run(false);
    ASSERT_EQ(m_cHost.vRejected.size(), 1u);
    EXPECT_EQ(m_cHost.vRejected[0].usPort, 2);
    EXPECT_EQ(m_cHost.vHaves, std::vector<uint32_t>{4});
    EXPECT_TRUE(m_pTask->fn_rPinned().empty());
    EXPECT_TRUE(neighbour(2).bGone) << "not asked again";
}

TEST(SupplierLedger, SuppliersAreJudgedByWhatTheyWrote) {
    const PeerAddress a = fn_cPeer(1), b = fn_cPeer(2), c = fn_cPeer(3);
    struct Case {
        const char* what;
        std::vector<PeerAddress> suppliers;  // of VOD pieces 8, 9, 10, 11 in turn
        std::vector<uint8_t> written;        // digests written (8-11 are right)
        std::vector<PeerAddress> atFailure;  // condemned when the piece fails
        std::vector<PeerAddress> atVerified; // condemned once it is right
    };
    const Case cases[] = {
        {"one liar among right suppliers", {a, b, a, b}, {8, 9, 99, 11}, {}, {a}},
        {"all of a failed piece", {c, c, c, c}, {8, 9, 10, 11}, {c}, {}},
        {"two liars", {a, b, a, b}, {98, 99, 10, 11}, {}, {a, b}},
        {"no digests: only a sole supplier is known", {a, a, a, b}, {}, {}, {}},
    };
    for (const Case& k : cases) {
        CBTVODSupplierLedger ledger;
        for (uint32_t i = 0; i < 4; ++i)
            ledger.fn_vRecord(2, 8 + i, k.suppliers[i]);
        ledger.fn_vRecord(2, 8, c); // a later copy of piece 8 is not what was written
        std::vector<BTVODPieceDigest> written;
        for (uint8_t n : k.written)
            written.push_back(fn_aDigest(n));
        EXPECT_EQ(ledger.fn_vFailed(2, 8, 4, written), k.atFailure) << k.what;
        EXPECT_EQ(ledger.fn_bHasEvidence(2), !written.empty()) << k.what;
        const std::vector<BTVODPieceDigest> right = {fn_aDigest(8), fn_aDigest(9), fn_aDigest(10),
                                                     fn_aDigest(11)};
        EXPECT_EQ(ledger.fn_vVerified(2, 8, right), k.atVerified) << k.what;
        EXPECT_EQ(ledger.fn_nTrackedPieces(), 0u) << k.what;
    }
    // A verified piece without failures blames nobody; nobody is condemned twice.
    CBTVODSupplierLedger ledger;
    ledger.fn_vRecord(5, 40, a);
    EXPECT_TRUE(ledger.fn_vVerified(5, 40, {}).empty());
    for (uint32_t round = 0; round < 2; ++round) {
        ledger.fn_vRecord(6, 48, c);
        const auto now = ledger.fn_vFailed(6, 48, 1, {fn_aDigest(1)});
        EXPECT_EQ(now.size(), round == 0 ? 1u : 0u);
    }
    EXPECT_TRUE(ledger.fn_bCondemned(c));
}

TEST_F(Schedule, ACancelAllDropsQueuedRequestsAndWithdrawsEveryRequest) {
    m_cHost.cSnapshot[fn_cPeer(1)] = fn_cSeeder(kPieces, 1e6f);
    make(std::vector<uint8_t>(4, 0xFF));
    run();
    m_pTask->fn_vCancelAll();
    EXPECT_EQ(m_cHost.nDrops, 1);
    EXPECT_EQ(m_cHost.vCancels.size(), 8u);
    EXPECT_TRUE(m_pTask->fn_rPieces().empty());
    for (uint32_t i = 32; i < 40; ++i)
        EXPECT_FALSE(m_pTask->fn_bRequestedOrPresent(i));
}

TEST_F(Schedule, StaleRequestsAreWithdrawnAtARescheduleAndAskedForAgain) {
    m_cHost.cSnapshot[fn_cPeer(1)] = fn_cSeeder(kPieces, 1e6f);
    make(std::vector<uint8_t>(4, 0xFF));
    run();
    m_cHost.fn_vTakeRequests();
    m_pTask->fn_vReschedule(m_nNow + TaskSchedule::STALE_REQUEST_MS);
    EXPECT_TRUE(m_cHost.vCancels.empty());
    m_pTask->fn_vReschedule(m_nNow + TaskSchedule::STALE_REQUEST_MS + 1);
    EXPECT_EQ(m_cHost.vCancels.size(), 8u);
    m_nNow += TaskSchedule::STALE_REQUEST_MS + 1;
    run(false);
    EXPECT_EQ(piecesOf(m_cHost.fn_vTakeRequests()), range(32, 39));
}

TEST_F(Schedule, InFlightPiecesAreBoundedByTheNeighbourCount) {
    for (uint16_t port = 1; port <= 2; ++port)
        m_cHost.cSnapshot[fn_cPeer(port)] = fn_cSeeder(kPieces, 1e6f);
    make(std::vector<uint8_t>(4, 0xFF));
    // Two adaptations with rising rates take both limits to 64.
    for (float rate : {1e6f, 2e6f}) {
        for (uint16_t port = 1; port <= 2; ++port)
            m_cHost.cSnapshot[fn_cPeer(port)].fDownRate = rate;
        m_pTask->fn_vRefresh(m_cHost.cSnapshot);
        m_pTask->fn_vAdaptLimits();
    }
    ASSERT_EQ(neighbour(1).nLimit, 64);
    // Each neighbour counts for its whole queue once it earned a longer one than its
    // share of 32: 2 x 64 in flight, no more however many runs follow.
    for (int i = 0; i < 20; ++i)
        run(false);
    EXPECT_EQ(m_pTask->fn_rPieces().size(), 128u);
    EXPECT_EQ(neighbour(1).nRequests, 64);
    EXPECT_EQ(neighbour(2).nRequests, 64);
}

TEST_F(Schedule, OneRunFillsAFastNeighboursQueueAndSlowOnesKeepTheirShare) {
    struct Case {
        float rate;
        size_t inFlight; // after one run
    };
    // Slow neighbours: the adapted limit of 8 each. Fast ones (64 ms at 10 MB/s is 79
    // pieces): their queues filled in a single run, up to the run's 160 attempts.
    for (Case c : {Case{1e5f, 16}, Case{1e7f, 2 * 79}, Case{1e9f, 160}}) {
        m_cHost = CSchedulerTestHost();
        for (uint16_t port = 1; port <= 2; ++port)
            m_cHost.cSnapshot[fn_cPeer(port)] = fn_cSeeder(kPieces, c.rate);
        make(std::vector<uint8_t>(4, 0xFF));
        run();
        EXPECT_EQ(m_pTask->fn_rPieces().size(), c.inFlight) << c.rate;
        EXPECT_EQ(m_cHost.fn_vTakeRequests().size(), c.inFlight) << c.rate;
    }
}

TEST_F(Schedule, ARunMakesAtMostAHundredAndSixtyAttempts) {
    // Neither the queues (256 each) nor the budget bind: one run asks for 160 of the
    // 288 missing pieces and leaves the rest to the next run.
    for (uint16_t port = 1; port <= 4; ++port)
        m_cHost.cSnapshot[fn_cPeer(port)] = fn_cSeeder(kPieces, 1e9f);
    make(std::vector<uint8_t>(4, 0xFF));
    run();
    EXPECT_EQ(m_pTask->fn_rPieces().size(), size_t(TaskSchedule::ORDINARY_ATTEMPTS_PER_RUN));
    run();
    EXPECT_EQ(m_pTask->fn_rPieces().size(), 288u);
    // With every piece asked for a run asks for nothing more.
    m_cHost.fn_vTakeRequests();
    run();
    EXPECT_TRUE(m_cHost.fn_vTakeRequests().empty());
}
