// The source side: origin URLs, the describe and play requests, and a source
// channel pulling from a scripted origin server over loopback.
#include "CListener.h"
#include "CSha1.h"
#include "DiveMediator.h"
#include "LiveChannel.h"
#include "LiveTestSupport.h"
#include "MMSEngine.h"
#include "NetTestSupport.h"
#include "OriginAddress.h"
#include "OriginRequests.h"
#include "PlayerHttp.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

// One URL case; sName becomes the test's suffix.
struct OriginCase {
    std::string sName;
    std::string sUrl;
    std::string sHost;
    uint16_t usPort;
    std::string sPath;
};

class OriginUrls : public ::testing::TestWithParam<OriginCase> {};

TEST_P(OriginUrls, HostPortAndPath) {
    const OriginCase& c = GetParam();
    // The path is preset so the cases can show when a URL leaves it unchanged.
    OriginAddress origin;
    origin.sPath = "/previous";
    fn_vApplyOriginUrl(c.sUrl, origin);
    EXPECT_EQ(origin.sHost, c.sHost);
    EXPECT_EQ(origin.usPort, c.usPort);
    EXPECT_EQ(origin.sPath, c.sPath);
}

// The scheme is optional, and without a colon nothing is applied. A port of 70000 or 'abc' gives
// 0, while the host and path are still taken. Hosts are cut to 63 characters.
INSTANTIATE_TEST_SUITE_P(
    Urls, OriginUrls,
    ::testing::Values(OriginCase{"mms", "mms://10.1.2.3:1755/live", "10.1.2.3", 1755, "/live"},
                      OriginCase{"http", "http://127.0.0.1:8080/a/b", "127.0.0.1", 8080, "/a/b"},
                      OriginCase{"no_path_keeps_previous", "http://127.0.0.1:8080", "127.0.0.1",
                                 8080, "/previous"},
                      OriginCase{"no_scheme", "10.0.0.9:99/x", "10.0.0.9", 99, "/x"},
                      OriginCase{"no_colon_changes_nothing", "http://host/live", "0.0.0.0", 0,
                                 "/previous"},
                      OriginCase{"empty", "", "0.0.0.0", 0, "/previous"},
                      OriginCase{"port_too_big", "http://h:70000/live", "h", 0, "/live"},
                      OriginCase{"port_not_a_number", "http://h:abc/live", "h", 0, "/live"},
                      OriginCase{"long_host", "http://" + std::string(100, 'x') + ":1/p",
                                 std::string(63, 'x'), 1, "/p"}),
    [](const auto& info) { return info.param.sName; });

// An empty URL resets an origin that is already set, rather than leaving it as it was.
TEST(OriginUrls, AnEmptyUrlClearsTheOrigin) {
    OriginAddress origin;
    fn_vApplyOriginUrl("http://10.0.0.1:80/live", origin);
    EXPECT_TRUE(origin.fn_bIsSet());
    fn_vApplyOriginUrl("", origin);
    EXPECT_FALSE(origin.fn_bIsSet());
}

TEST(OriginRequests, DescribeAndPlayByteForByte) {
    const std::string host = fn_sOriginHostLine("10.1.2.3", 1755);
    EXPECT_EQ(host, "Host: 10.1.2.3:1755");
    EXPECT_EQ(fn_sDescribeRequest("/live", host),
              "GET /live HTTP/1.0\r\n"
              "Accept: */*\r\n"
              "User-Agent: NSPlayer/4.1.0.3856\r\n"
              "Host: 10.1.2.3:1755\r\n"
              "Pragma: no-cache,rate=1.000,stream-time=0,stream-offset=0:0,request-context=1,"
              "max-duration=0\r\n"
              "Pragma: xClientGUID={c77e7400-738a-11d2-9add-0020af0a3278}\r\n"
              "\r\n");
    EXPECT_EQ(fn_sPlayRequest("", host),
              "GET  HTTP/1.0\r\n"
              "Accept: */*\r\n"
              "User-Agent: NSPlayer/4.1.0.3856\r\n"
              "Host: 10.1.2.3:1755\r\n"
              "Pragma: no-cache,rate=1.000,stream-time=0,stream-offset=4294967295:4294967295,"
              "request-context=2,max-duration=0\r\n"
              "Pragma: xPlayStrm=1\r\n"
              "Pragma: xClientGUID={c77e7400-738a-11d2-9add-0020af0a3278}\r\n"
              "Pragma: stream-switch-count=2\r\n"
              "Pragma: stream-switch-entry=ffff:1:0 ffff:2:0\r\n"
              "\r\n");
}

namespace {
// Ten seconds for each wait on the scripted origin and the node.
constexpr int WAIT_MS = 10000;

// Polling first means a node that never connects fails the test instead of blocking it; the
// function returns -1 on timeout or on a poll error.
int acceptWithin(int listenFd, int limitMs = WAIT_MS) {
    pollfd waiting{listenFd, POLLIN, 0};
    if (poll(&waiting, 1, limitMs) <= 0)
        return -1;
    return fn_nAccept(listenFd);
}

// The bytes up to and including the blank line, or what came before the time limit.
std::string readHead(int fd) {
    // Reading one byte at a time takes nothing past the blank line from the socket, so a following
    // head on the same connection stays there for the next read.
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        std::string byte = fn_sRecvExact(fd, 1, WAIT_MS);
        if (byte.empty())
            break;
        head += byte;
    }
    return head;
}

// A reply head with an octet-stream content type, placed before the header in both the describe
// and the play answers.
const std::string OCTET_HEAD = "HTTP/1.0 200 OK\r\nContent-type: application/octet-stream\r\n\r\n";

// A source channel of a running mediator whose origin is a scripted server.
class SourceChannel : public ::testing::Test {
protected:
    // SetUp listens on a loopback port, points the source URL at it and starts the channel, so
    // each test begins with the node's first connection waiting to be accepted.
    void SetUp() override {
        m_origin = fn_nListenLoopback(m_port);
        ASSERT_GE(m_origin, 0);
        LiveChannelSettings settings;
        settings.sName = "Origin";
        settings.eRole = CHANNEL_ROLE_SOURCE;
        settings.eAnnounce = ANNOUNCE_ON_HEADER;
        settings.sSourceUrl = "http://127.0.0.1:" + std::to_string(m_port) + "/live";
        settings.sTrackerUrl = "http://127.0.0.1:6969";
        ASSERT_TRUE(m_rig.startChannel(settings));
    }
    void TearDown() override { fn_vClose(m_origin); }
    std::string expectedDescribe() {
        return fn_sDescribeRequest("/live", fn_sOriginHostLine("127.0.0.1", m_port));
    }
    std::string expectedPlay() {
        return fn_sPlayRequest("/live", fn_sOriginHostLine("127.0.0.1", m_port));
    }
    // Waits until the window can return the given number.
    bool windowHolds(uint32_t last) {
        return fn_bWaitFor([&] {
            StreamPacket out;
            return m_channel->GetWindow().ReadExact(last, out);
        });
    }
    // Returns an empty string when the number is missing, so a gap and a wrong payload both fail
    // the comparison.
    std::string payloadAt(uint32_t seq) {
        StreamPacket out;
        return m_channel->GetWindow().ReadExact(seq, out) ? lt::payloadOf(out) : std::string();
    }
    LiveStreamStats stats() { return m_mediator.GetStreamServer()->GetPool().GetStats(); }
    // Answers the next describe connection with `header` and closes it, then the
    // play connection with `header` and `data`; returns the play connection.
    int serveRun(const std::string& header, const std::string& data) {
        int describe = acceptWithin(m_origin);
        if (describe < 0)
            return -1;
        // The request head is read and ignored; closing the describe connection leaves the next
        // accept to take the play connection.
        readHead(describe);
        fn_vSendAll(describe, OCTET_HEAD + header);
        fn_vClose(describe);
        int play = acceptWithin(m_origin);
        if (play >= 0) {
            readHead(play);
            fn_vSendAll(play, OCTET_HEAD + header + data);
        }
        return play;
    }

    // The listening socket of the scripted origin, -1 until SetUp.
    int m_origin = -1;
    uint16_t m_port = 0;
    lt::MediatorRig m_rig;
    CListener& m_listener = m_rig.listener;
    lt::FakeTracker& m_tracker = m_rig.tracker;
    lt::FakeProgramClient& m_programs = m_rig.programs;
    DiveMediator& m_mediator = m_rig.mediator;
    std::unique_ptr<LiveChannel>& m_channel = m_rig.channel;
};

// The two header frames differ in content, so their digests differ and the id shows which run it
// came from.
const std::string HEADER_A = lt::frame('H', lt::u32le(0) + "header of the first origin run");
const std::string HEADER_B = lt::frame('H', lt::u32le(0) + "header of the second origin run");
} // namespace

// Describe and play arrive on separate connections. Frames 7, 8 and 10 arrive with number 9
// missing, so the window stores frame 10 at 9 as well as at 10.
TEST_F(SourceChannel, AlternatesDescribeAndPlayAndFillsGaps) {
    int describe = acceptWithin(m_origin);
    ASSERT_GE(describe, 0);
    EXPECT_EQ(readHead(describe), expectedDescribe());
    fn_vSendAll(describe, OCTET_HEAD + HEADER_A);
    fn_vClose(describe);

    int play = acceptWithin(m_origin);
    ASSERT_GE(play, 0);
    EXPECT_EQ(readHead(play), expectedPlay());
    fn_vSendAll(play, OCTET_HEAD + HEADER_A + lt::dataFrame(7, "seven") +
                          lt::dataFrame(8, "eight") + lt::dataFrame(10, "ten"));
    ASSERT_TRUE(windowHolds(10));
    EXPECT_EQ(payloadAt(7), lt::dataFrame(7, "seven"));
    EXPECT_EQ(payloadAt(8), lt::dataFrame(8, "eight"));
    EXPECT_EQ(payloadAt(9), lt::dataFrame(10, "ten")) << "a gap is filled with the next frame";
    EXPECT_EQ(payloadAt(10), lt::dataFrame(10, "ten"));
    EXPECT_EQ(stats().eOrigin, ORIGIN_CONNECTED);

    // The id is the SHA-1 of HEADER_A. It is announced once to the tracker from the settings and
    // registered first with AddLiveProgram.
    ChannelId id;
    ASSERT_TRUE(m_channel->GetId(id));
    ChannelId expected;
    CSha1::fn_vDigest(HEADER_A.data(), HEADER_A.size(), expected.data());
    EXPECT_EQ(id, expected);
    ASSERT_EQ(m_tracker.announces().size(), 1u);
    EXPECT_EQ(m_tracker.announces()[0].cTracker, (PeerAddress{"127.0.0.1", 6969}));
    ASSERT_FALSE(m_programs.calls().empty());
    EXPECT_EQ(m_programs.calls()[0].sOperation, "AddLiveProgram");
    fn_vClose(play);
}

// When the describe answer carries the header content type, the node sends play on the same
// connection; because readHead reads byte by byte, that second head stays intact.
TEST_F(SourceChannel, ADescribeAnswerWithTheHeaderTypeLeadsToPlayOnTheSameConnection) {
    int origin = acceptWithin(m_origin);
    ASSERT_GE(origin, 0);
    EXPECT_EQ(readHead(origin), expectedDescribe());
    fn_vSendAll(origin,
                "HTTP/1.0 200 OK\r\nContent-Type: application/vnd.ms.wms-hdr.asfv1\r\n\r\n" +
                    HEADER_A);
    EXPECT_EQ(readHead(origin), expectedPlay());
    fn_vSendAll(origin, "HTTP/1.0 200 OK\r\nContent-Type: application/x-mms-framed\r\n\r\n" +
                            HEADER_A + lt::dataFrame(1, "one"));
    EXPECT_TRUE(windowHolds(1));
    fn_vClose(origin);
}

// Run one puts frames 100 to 119 into the window.
TEST_F(SourceChannel, ARestartedOriginContinuesTheChannelsNumbers) {
    std::string frames;
    for (uint32_t location = 100; location < 120; ++location)
        frames += lt::dataFrame(location, lt::numbered("a", location));
    int play = serveRun(HEADER_A, frames);
    ASSERT_GE(play, 0);
    ASSERT_TRUE(windowHolds(119));
    fn_vClose(play);

    // The same origin again: its repeated frames are dropped, new ones follow on.
    play = serveRun(HEADER_A, lt::dataFrame(118, "repeat") + lt::dataFrame(119, "repeat") +
                                  lt::dataFrame(120, "a120"));
    ASSERT_GE(play, 0);
    ASSERT_TRUE(windowHolds(120));
    // Number 118 keeps its first-run payload: repeated frames are dropped, not overwritten.
    EXPECT_EQ(payloadAt(118), lt::dataFrame(118, "a118"));
    fn_vClose(play);

    // A player of the first run.
    ASSERT_TRUE(m_listener.fn_bStart());
    // The player receives the response head and HEADER_A, the header it decodes with.
    int player = fn_nConnectLoopback(m_listener.fn_usPort());
    fn_vSendAll(player, "GET /live HTTP/1.0\r\nUser-Agent: NSPlayer/4.1\r\n\r\n");
    const std::string start = fn_sPlayerResponseHead(PLAYER_ANSWER_OK) + HEADER_A;
    EXPECT_EQ(fn_sRecvExact(player, start.size()), start);

    // A restarted origin numbers from the start with a new header: its frames go on
    // from the window's head, and the id stays.
    play = serveRun(HEADER_B, lt::dataFrame(3, "b3") + lt::dataFrame(4, "b4"));
    ASSERT_GE(play, 0);
    // The new run's frames 3 and 4 go to 121 and 122, after the head at 120, and the window's
    // first number moves to 121.
    ASSERT_TRUE(windowHolds(122));
    EXPECT_EQ(m_channel->GetWindow().GetFirst(), 121u) << "the window starts over with the new run";
    EXPECT_EQ(payloadAt(121), lt::dataFrame(3, "b3"));
    EXPECT_EQ(payloadAt(122), lt::dataFrame(4, "b4"));
    ChannelId id;
    ASSERT_TRUE(m_channel->GetId(id));
    ChannelId first;
    CSha1::fn_vDigest(HEADER_A.data(), HEADER_A.size(), first.data());
    // The id stays the digest of HEADER_A and no new announce is made, but the stored header is
    // now HEADER_B.
    EXPECT_EQ(id, first);
    StreamPacket header;
    ASSERT_TRUE(m_channel->CopyStreamHeader(header));
    EXPECT_EQ(lt::payloadOf(header), HEADER_B);
    EXPECT_EQ(m_tracker.announces().size(), 1u);
    // The first run's player cannot decode the new run with its header: it is closed.
    std::string rest;
    // Drains the player in 64 KiB reads with 50 ms limits until a read and a one-byte probe both
    // come back empty and the pool counts no players; the collected bytes must not contain b3.
    EXPECT_TRUE(fn_bWaitFor([&] {
        std::string more = fn_sRecvExact(player, 1 << 16, 50);
        rest += more;
        return more.empty() && fn_sRecvExact(player, 1, 50).empty() && stats().nPlayers == 0;
    }));
    EXPECT_EQ(rest.find("b3"), std::string::npos);
    m_listener.fn_vStop();
    fn_vClose(player);
    fn_vClose(play);
}

// The describe answer is not a reply at all. An empty one-byte read within WAIT_MS shows that the
// node closed the connection.
TEST_F(SourceChannel, AnOriginThatSendsNoFramesIsDroppedAndTriedAgain) {
    int first = acceptWithin(m_origin);
    ASSERT_GE(first, 0);
    readHead(first);
    fn_vSendAll(first, "this is not a stream at all");
    // The node closes it and, after its pause, connects again with the play request.
    EXPECT_EQ(fn_sRecvExact(first, 1, WAIT_MS), "");
    int second = acceptWithin(m_origin);
    ASSERT_GE(second, 0);
    EXPECT_EQ(readHead(second), expectedPlay());
    fn_vClose(first);
    fn_vClose(second);
}

// After Stop, the source is opened with no URL and the mediator restarted. The old play connection
// must then close, the origin state must go to ORIGIN_NONE, and no connection may arrive within
// 300 ms.
TEST_F(SourceChannel, AnotherOriginEndsTheConnectionToTheFormerOne) {
    int play = serveRun(HEADER_A, lt::dataFrame(1, "one"));
    ASSERT_GE(play, 0);
    ASSERT_TRUE(windowHolds(1));
    // A channel start with no origin, as a viewer's would hand over.
    m_mediator.Stop();
    m_mediator.OpenStreamSource("");
    ASSERT_TRUE(m_mediator.Start());
    EXPECT_EQ(fn_sRecvExact(play, 1, WAIT_MS), "") << "the former origin's connection stays open";
    EXPECT_TRUE(fn_bWaitFor([&] { return stats().eOrigin == ORIGIN_NONE; }));
    EXPECT_LT(acceptWithin(m_origin, 300), 0) << "no origin, no connection";
    fn_vClose(play);
}
