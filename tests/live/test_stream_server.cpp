// The local stream server: its frame reader, the player request and response heads,
// the paced catch-up, and players served over loopback by a running mediator.
#include "CListener.h"
#include "DiveMediator.h"
#include "LiveChannel.h"
#include "LiveLimits.h"
#include "LiveTestSupport.h"
#include "MMSClient.h"
#include "MMSEngine.h"
#include "MMSFrameReader.h"
#include "NetTestSupport.h"
#include "PlayerCatchUp.h"
#include "PlayerHttp.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <string>
#include <vector>

using lt::packet;

// sFollowing holds bytes after the message that the reader must leave out of the length it
// reports.
struct ReaderCase {
    std::string sName;
    // The message, then bytes of whatever follows it.
    std::string sMessage;
    std::string sFollowing;
    MMSReadStatus eStatus;
    MMSMessageKind eKind;
};

class FrameReader : public ::testing::TestWithParam<ReaderCase> {};

// The reader gets the message with whatever follows it, and on success must cut exactly the
// message's bytes.
TEST_P(FrameReader, CutsTheNextMessage) {
    const ReaderCase& c = GetParam();
    const std::string bytes = c.sMessage + c.sFollowing;
    MMSReadResult read =
        fn_cReadMMSMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(read.eStatus, c.eStatus);
    // Kind and length are checked only when a whole message was cut. For the other statuses only
    // the status is compared.
    if (c.eStatus == MMS_READ_MESSAGE) {
        EXPECT_EQ(read.eKind, c.eKind);
        EXPECT_EQ(read.nLength, c.sMessage.size());
    }
}

namespace {
// request-context=1 with an NSPlayer agent is sorted as a header request.
const std::string HEADER_GET = "GET /live HTTP/1.0\r\nUser-Agent: NSPlayer/7.10\r\nPragma: "
                               "request-context=1\r\n\r\n";
const std::string STREAM_GET = "GET /live HTTP/1.0\r\nUser-Agent: NSPlayer/7.10\r\nPragma: "
                               "request-context=2,stream-switch-count=2\r\n\r\n";
// Builds a 200 response head. The reader sorts responses by the content type given here.
std::string response(const std::string& type) {
    return "HTTP/1.0 200 OK\r\nContent-type: " + type + "\r\n\r\n";
}
} // namespace

// Cases include: only four bytes of a data-frame head wait for more; a head starting 0xA4 is also
// read as data; a cut frame is incomplete; a request with no blank line is incomplete;
// MMS_HEAD_MAX bytes with no end are oversized; text matching no form is unknown. Each test is
// named after sName.
INSTANTIATE_TEST_SUITE_P(
    Messages, FrameReader,
    ::testing::Values(
        ReaderCase{"four_bytes_wait", "$D\x08\x00", "", MMS_READ_INCOMPLETE, MMS_HEADER_REQUEST},
        ReaderCase{"data", lt::dataFrame(3, "abcd"), "$D", MMS_READ_MESSAGE, MMS_DATA_FRAME},
        ReaderCase{"data_a4", std::string("\xA4\x44\x01\x00z", 5), "z", MMS_READ_MESSAGE,
                   MMS_DATA_FRAME},
        ReaderCase{"header", lt::frame('H', "hhhhhhhh"), "", MMS_READ_MESSAGE, MMS_HEADER_FRAME},
        ReaderCase{"end", lt::frame('E', "eeeeeeee"), "", MMS_READ_MESSAGE, MMS_END_FRAME},
        ReaderCase{"change", lt::frame('C', "cccccccc"), "", MMS_READ_MESSAGE, MMS_CHANGE_FRAME},
        ReaderCase{"meta", lt::frame('M', "mmmmmmmm"), "", MMS_READ_MESSAGE, MMS_META_FRAME},
        ReaderCase{"pad", lt::frame('P', "pppppppp"), "", MMS_READ_MESSAGE, MMS_PAD_FRAME},
        ReaderCase{"partial_frame", lt::dataFrame(3, "abcd").substr(0, 10), "", MMS_READ_INCOMPLETE,
                   MMS_HEADER_REQUEST},
        ReaderCase{"header_request", HEADER_GET, "$D", MMS_READ_MESSAGE, MMS_HEADER_REQUEST},
        ReaderCase{"stream_request", STREAM_GET, "", MMS_READ_MESSAGE, MMS_STREAM_REQUEST},
        ReaderCase{"switch_entry", "GET / HTTP/1.0\r\nPragma: stream-switch-entry=ffff:1:0\r\n\r\n",
                   "", MMS_READ_MESSAGE, MMS_STREAM_REQUEST},
        ReaderCase{"plain_request", "GET / HTTP/1.0\r\n\r\n", "GET", MMS_READ_MESSAGE,
                   MMS_HEADER_REQUEST},
        ReaderCase{"lower_case_request", "get / HTTP/1.0\r\n\r\n", "", MMS_READ_MESSAGE,
                   MMS_HEADER_REQUEST},
        ReaderCase{"request_without_blank_line", "GET / HTTP/1.0\r\nHost: x\r\n", "",
                   MMS_READ_INCOMPLETE, MMS_HEADER_REQUEST},
        ReaderCase{"oversized_request", "GET /" + std::string(MMS_HEAD_MAX, 'a'), "",
                   MMS_READ_OVERSIZED, MMS_HEADER_REQUEST},
        ReaderCase{"describe_response", response("application/vnd.ms.wms-hdr.asfv1"), "$H",
                   MMS_READ_MESSAGE, MMS_DESCRIBE_RESPONSE},
        ReaderCase{"framed_response", response("application/x-mms-framed"), "", MMS_READ_MESSAGE,
                   MMS_FRAMED_RESPONSE},
        ReaderCase{"other_response", response("application/octet-stream"), "", MMS_READ_MESSAGE,
                   MMS_OTHER_RESPONSE},
        ReaderCase{"garbage", "hello world", "", MMS_READ_UNKNOWN, MMS_HEADER_REQUEST}),
    [](const auto& info) { return info.param.sName; });

struct RequestCase {
    std::string sName;
    std::string sHead;
    std::string sPath;
    bool bNSPlayer;
};

class PlayerRequests : public ::testing::TestWithParam<RequestCase> {};

// The parser gives back the request path and whether the agent names NSPlayer.
TEST_P(PlayerRequests, PathAndPlayerKind) {
    const RequestCase& c = GetParam();
    PlayerRequest request = fn_cParsePlayerRequest(c.sHead);
    EXPECT_EQ(request.sPath, c.sPath);
    EXPECT_EQ(request.bNSPlayer, c.bNSPlayer);
}

// Paths are cut to 128 characters ("/" plus 127). A missing path, and a method other than GET,
// give "/". A method in lower case still parses. "HTTP/1.0" found only in a later header still
// leaves the path "/a".
INSTANTIATE_TEST_SUITE_P(
    Heads, PlayerRequests,
    ::testing::Values(
        RequestCase{"live", HEADER_GET, "/live", true},
        RequestCase{"no_player", "GET /live HTTP/1.0\r\nUser-Agent: curl\r\n\r\n", "/live", false},
        RequestCase{"empty_path", "GET  HTTP/1.0\r\n\r\n", "/", false},
        RequestCase{"lower_case", "get /x HTTP/1.1\r\nUser-Agent: NSPlayer\r\n\r\n", "/x", true},
        RequestCase{"long_path", "GET /" + std::string(300, 'p') + " HTTP/1.0\r\n\r\n",
                    "/" + std::string(127, 'p'), false},
        RequestCase{"no_version", "GET /a\r\nX: HTTP/1.0\r\n\r\n", "/a", false},
        RequestCase{"not_get", "POST /a HTTP/1.0\r\n\r\n", "/", false}),
    [](const auto& info) { return info.param.sName; });

// Both heads are compared byte for byte; they differ only in the status line and share every
// following header.
TEST(PlayerHeads, OkAndNotFoundByteForByte) {
    const std::string tail = "Server: Rex/9.0.0.2980\r\n"
                             "Cache-Control: no-cache\r\n"
                             "Pragma: no-cache\r\n"
                             "Pragma: client-id=3317779391\r\n"
                             "Pragma: features=\"broadcast,playlist\"\r\n"
                             "Content-Type: application/x-mms-framed\r\n"
                             "Connection: Close\r\n"
                             "\r\n";
    EXPECT_EQ(fn_sPlayerResponseHead(PLAYER_ANSWER_OK), "HTTP/1.0 200 OK\r\n" + tail);
    EXPECT_EQ(fn_sPlayerResponseHead(PLAYER_ANSWER_NOT_FOUND), "HTTP/1.0 404 Not Found\r\n" + tail);
}

namespace {
// Runs the catch-up at `now` and returns the numbers of the packets it sent.
std::vector<uint32_t> run(PlayerCatchUp& catchUp, StreamPacketRing& window, int64_t now) {
    std::vector<uint32_t> sent;
    // The sink always accepts, so each packet it is offered counts as sent.
    catchUp.Run(window, now, [&](const StreamPacket& p) {
        sent.push_back(p.GetSeq());
        return true;
    });
    return sent;
}
} // namespace

// Packets 100 to 106, with a stub at 102 and a header at 104. Neither of those is sent, but each
// still takes its 10 ms turn.
TEST(PlayerCatchUp, SendsDataInOrderOnePer10MsSkippingOthers) {
    StreamPacketRing window;
    for (uint32_t seq = 100; seq <= 106; ++seq) {
        int32_t kind = seq == 102   ? STREAM_PACKET_STUB
                       : seq == 104 ? STREAM_PACKET_HEADER
                                    : STREAM_PACKET_DATA;
        ASSERT_TRUE(window.Insert(packet(kind, seq, "x"), true));
    }
    PlayerCatchUp catchUp;
    // Before Start, Run sends nothing.
    EXPECT_TRUE(run(catchUp, window, 1000).empty()) << "idle until started";
    catchUp.Start(window.GetFirst(), 1000);
    EXPECT_EQ(run(catchUp, window, 1000), std::vector<uint32_t>({100}));
    // 1009 is 9 ms after the first send, one short of the next turn.
    EXPECT_TRUE(run(catchUp, window, 1009).empty());
    EXPECT_EQ(run(catchUp, window, 1010), std::vector<uint32_t>({101}));
    // 102 (a stub) takes its 10 ms as well, then 103.
    EXPECT_EQ(run(catchUp, window, 1030), std::vector<uint32_t>({103}));
    // The turns for 104, 105 and 106 are long past by 5000. Every overdue data packet goes at
    // once, and the header is skipped.
    EXPECT_EQ(run(catchUp, window, 5000), std::vector<uint32_t>({105, 106}));
    // The position is one past the last packet the window holds.
    EXPECT_EQ(catchUp.GetPosition(), 107u);
    // Waiting earned no burst: a new packet goes at once, the next 10 ms later.
    ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, 107, "x"), true));
    ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, 108, "x"), true));
    EXPECT_EQ(run(catchUp, window, 6000), std::vector<uint32_t>({107}));
    EXPECT_EQ(run(catchUp, window, 6010), std::vector<uint32_t>({108}));
}

// After 0 to 999 the ring starts at 488 and keeps 512 numbers. A catch-up left at 1 resumes from
// the ring's first packet.
TEST(PlayerCatchUp, APlayerFallenOutOfTheWindowGoesOnFromFirst) {
    StreamPacketRing window;
    ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, 0, "x"), true));
    PlayerCatchUp catchUp;
    catchUp.Start(window.GetFirst(), 0);
    EXPECT_EQ(run(catchUp, window, 0), std::vector<uint32_t>({0}));
    for (uint32_t seq = 1; seq < 1000; ++seq)
        ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, seq, "x"), true));
    // At 20, two turns have come due since the send at 0 (10 and 20), so two packets go.
    std::vector<uint32_t> sent = run(catchUp, window, 20);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], 488u);
    EXPECT_EQ(sent[1], 489u);
}

TEST(PlayerCatchUp, StartedOnAnEmptyWindowStreamsOnceDataArrives) {
    StreamPacketRing window;
    // In gap-filling mode an empty ring accepts a first packet far from 0. The catch-up started on
    // it picks up 5000 when that arrives.
    window.SetMode(RING_GAP_FILLING);
    PlayerCatchUp catchUp;
    catchUp.Start(window.GetFirst(), 0);
    EXPECT_TRUE(run(catchUp, window, 0).empty());
    ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, 5000, "x"), true));
    EXPECT_EQ(run(catchUp, window, 50), std::vector<uint32_t>({5000}));
}

TEST(PlayerCatchUp, StopsWhenTheConnectionRefuses) {
    StreamPacketRing window;
    for (uint32_t seq = 1; seq <= 3; ++seq)
        ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, seq, "x"), true));
    PlayerCatchUp catchUp;
    catchUp.Start(1, 0);
    // A refused packet is not counted and the position does not move.
    EXPECT_EQ(catchUp.Run(window, 1000, [](const StreamPacket&) { return false; }), 0u);
    EXPECT_EQ(catchUp.GetPosition(), 1u) << "a packet not taken is sent again later";
    // After Refuse the state is PLAYER_REFUSED and Run sends nothing more.
    catchUp.Refuse();
    EXPECT_EQ(catchUp.GetState(), PLAYER_REFUSED);
    EXPECT_TRUE(run(catchUp, window, 2000).empty());
}

namespace {
// A viewer channel on a running mediator whose stream server players reach through
// the listener.
class StreamServer : public ::testing::Test {
protected:
    // The listener is started first so players can connect to its port.
    void SetUp() override { ASSERT_TRUE(m_listener.fn_bStart()); }
    void startChannel() {
        LiveChannelSettings settings;
        settings.sName = "Test";
        settings.eRole = CHANNEL_ROLE_VIEWER;
        settings.sId = std::string(20, '\x11');
        ASSERT_TRUE(m_rig.startChannel(settings));
    }
    // A receive buffer, when asked for, is set before connect so it applies to this connection.
    // The request is sent at once.
    int connectPlayer(const std::string& request, int receiveBuffer = 0) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_listener.fn_usPort());
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        fn_vSendAll(fd, request);
        return fd;
    }
    // Counts players through the stream server pool's stats.
    int players() { return m_mediator.GetStreamServer()->GetPool().GetStats().nPlayers; }

    // The references below bind to parts of m_rig, which is declared first and so is built before
    // them.
    lt::MediatorRig m_rig;
    CListener& m_listener = m_rig.listener;
    lt::FakeTracker& m_tracker = m_rig.tracker;
    lt::FakeProgramClient& m_programs = m_rig.programs;
    DiveMediator& m_mediator = m_rig.mediator;
    std::unique_ptr<LiveChannel>& m_channel = m_rig.channel;
};

// A header frame with a 4-byte little-endian zero and 40 filler bytes.
const std::string HEADER_FRAME = lt::frame('H', lt::u32le(0) + std::string(40, 'h'));
} // namespace

TEST_F(StreamServer, APlayerGetsTheHeaderThenTheWindowInOrder) {
    startChannel();
    m_channel->TakeStreamHeader(reinterpret_cast<const uint8_t*>(HEADER_FRAME.data()),
                                HEADER_FRAME.size());
    // A player first gets the OK head and the stream header, then each data frame of 100 to 160 in
    // order. The stub at 130 is left out.
    std::string expected = fn_sPlayerResponseHead(PLAYER_ANSWER_OK) + HEADER_FRAME;
    for (uint32_t seq = 100; seq <= 160; ++seq) {
        std::string bytes = lt::dataFrame(seq, lt::numbered("payload", seq));
        int32_t kind = seq == 130 ? STREAM_PACKET_STUB : STREAM_PACKET_DATA;
        ASSERT_TRUE(m_channel->InsertPacket(packet(kind, seq, bytes)));
        if (kind == STREAM_PACKET_DATA)
            expected += bytes;
    }
    int fd = connectPlayer(HEADER_GET);
    EXPECT_EQ(fn_sRecvExact(fd, expected.size()), expected);
    std::vector<std::string> paths;
    // Each connection in the pool is an MMSClient, and the single one kept the path it asked for.
    m_mediator.GetStreamServer()->GetPool().fn_vForEachConnection([&](CConnection* connection) {
        paths.push_back(static_cast<MMSClient*>(connection)->GetRequestPath());
    });
    EXPECT_EQ(paths, std::vector<std::string>({"/live"}));
    // Packets that arrive later follow.
    std::string later = lt::dataFrame(161, "later");
    ASSERT_TRUE(m_channel->InsertPacket(packet(STREAM_PACKET_DATA, 161, later)));
    EXPECT_EQ(fn_sRecvExact(fd, later.size()), later);
    fn_vClose(fd);
}

TEST_F(StreamServer, RequestsWithoutThePlayerGetNotFoundAndAreClosed) {
    startChannel();
    m_channel->TakeStreamHeader(reinterpret_cast<const uint8_t*>(HEADER_FRAME.data()),
                                HEADER_FRAME.size());
    ASSERT_TRUE(m_channel->InsertPacket(packet(STREAM_PACKET_DATA, 1, lt::dataFrame(1, "d"))));
    // The curl agent does not name NSPlayer, so it gets a not-found answer.
    int fd = connectPlayer("GET /live HTTP/1.0\r\nUser-Agent: curl\r\n\r\n");
    const std::string head = fn_sPlayerResponseHead(PLAYER_ANSWER_NOT_FOUND);
    // Asking for 100 bytes more than the head yet getting the head alone shows the connection was
    // closed after it.
    EXPECT_EQ(fn_sRecvExact(fd, head.size() + 100, 3000), head);
    fn_vClose(fd);
}

TEST_F(StreamServer, RequestsWhileNoChannelIsHeldGetNotFound) {
    startChannel();
    // With the channel taken from the mediator, a valid player request gets not found. The channel
    // is put back before the socket is closed.
    LiveChannel* held = m_mediator.TakeChannel();
    int fd = connectPlayer(HEADER_GET);
    const std::string head = fn_sPlayerResponseHead(PLAYER_ANSWER_NOT_FOUND);
    EXPECT_EQ(fn_sRecvExact(fd, head.size() + 100, 3000), head);
    m_mediator.SetChannel(held);
    fn_vClose(fd);
}

TEST_F(StreamServer, ALowerCaseRequestIsTaken) {
    startChannel();
    m_channel->TakeStreamHeader(reinterpret_cast<const uint8_t*>(HEADER_FRAME.data()),
                                HEADER_FRAME.size());
    // The lower-case method with an NSPlayer agent is served and counted as one player.
    int fd = connectPlayer("get /live HTTP/1.0\r\nUser-Agent: NSPlayer/9\r\n\r\n");
    const std::string expected = fn_sPlayerResponseHead(PLAYER_ANSWER_OK) + HEADER_FRAME;
    EXPECT_EQ(fn_sRecvExact(fd, expected.size()), expected);
    EXPECT_EQ(m_mediator.GetStreamServer()->GetPool().GetStats().nPlayers, 1);
    fn_vClose(fd);
}

// 512 frames of 60000 bytes, about 30 MB, are queued.
TEST_F(StreamServer, APlayerThatDoesNotReadIsDroppedAndTheOtherGoesOn) {
    startChannel();
    m_channel->TakeStreamHeader(reinterpret_cast<const uint8_t*>(HEADER_FRAME.data()),
                                HEADER_FRAME.size());
    // 512 frames of 60000 bytes: far more than 4 MiB and the sockets' buffers.
    for (uint32_t seq = 0; seq < 512; ++seq) {
        ASSERT_TRUE(m_channel->InsertPacket(
            packet(STREAM_PACKET_DATA, seq, lt::dataFrame(seq, std::string(60000, 'v')))));
    }
    // This player never reads and its receive buffer is 4096 bytes, so its backlog grows on the
    // server.
    int stuck = connectPlayer(STREAM_GET, 4096);
    int reader = connectPlayer(STREAM_GET);
    // Both players must be registered before the drop is watched for.
    ASSERT_TRUE(fn_bWaitFor([&] { return players() == 2; }));
    size_t received = 0;
    size_t waiting = 0; // bytes the reader's socket held when the drop was seen
    // Each look reads up to 1 MiB within 20 ms. Once the count falls to 1, the bytes left unread
    // in the reader's socket are noted as well. The wait gives up after 20 s.
    bool dropped = fn_bWaitFor(
        [&] {
            received += fn_sRecvExact(reader, 1 << 20, 20).size();
            if (players() != 1)
                return false;
            int queued = 0;
            if (::ioctl(reader, FIONREAD, &queued) == 0)
                waiting = static_cast<size_t>(queued);
            return true;
        },
        20000);
    EXPECT_TRUE(dropped) << "the stuck player was not dropped";
    // The reader was served all the while the stuck one piled up its 4 MiB. A test
    // thread slowed by a busy machine may not have read all of it yet: what its
    // socket already held counts as served.
    EXPECT_GE(received + waiting, PLAYER_BACKLOG_MAX);
    fn_vClose(stuck);
    fn_vClose(reader);
}
