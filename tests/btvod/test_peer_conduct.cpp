// The conduct of the engine's peer connections on the wire, seen from a scripted
// peer on a plain socket: handshake order, BITFIELD, interest, uploads, keep-alives
// and what closes a connection.
#include "BTVODPeerWire.h"
#include "CBTVODConnection.h"
#include "CBTVODConnectionsPool.h"
#include "LoopbackSockets.h"
#include "TestTempDir.h"
#include "TestWait.h"
#include "VodNodeFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
using Bytes = std::string;

// A socket the test owns.
class RawSocket {
public:
    explicit RawSocket(int fd = -1) : m_nFd(fd) {}
    ~RawSocket() {
        if (m_nFd >= 0)
            ::close(m_nFd);
    }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;
    int fd() const { return m_nFd; }

    void send(const Bytes& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(m_nFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<size_t>(n);
        }
    }
    // Exactly n bytes, or fewer when the time runs out or the peer closes.
    Bytes recv(size_t n, int timeoutMs = 5000) {
        Bytes out;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_nFd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char chunk[65536];
            ssize_t got = ::recv(m_nFd, chunk, std::min(sizeof(chunk), n - out.size()), 0);
            if (got <= 0)
                break;
            out.append(chunk, static_cast<size_t>(got));
        }
        return out;
    }
    // The next message that is not a keep-alive: id and payload; id -1 when none came.
    std::pair<int, Bytes> message(int timeoutMs = 5000) {
        for (;;) {
            const Bytes head = recv(4, timeoutMs);
            if (head.size() < 4)
                return {-1, {}};
            const uint32_t length = ntohl(*reinterpret_cast<const uint32_t*>(head.data()));
            if (length == 0)
                continue;
            const Bytes body = recv(length, timeoutMs);
            if (body.size() < length)
                return {-1, {}};
            return {static_cast<uint8_t>(body[0]), body.substr(1)};
        }
    }
    // Whether the far end closed within the time (bytes sent meanwhile are dropped).
    bool closedWithin(int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_nFd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char chunk[4096];
            if (::recv(m_nFd, chunk, sizeof(chunk), 0) <= 0)
                return true;
        }
        return false;
    }

private:
    int m_nFd;
};

Bytes be32(uint32_t v) {
    const uint32_t n = htonl(v);
    return Bytes(reinterpret_cast<const char*>(&n), 4);
}

Bytes frame(uint8_t id, const Bytes& payload = {}) {
    return be32(static_cast<uint32_t>(payload.size() + 1)) + static_cast<char>(id) + payload;
}

Bytes handshakeOf(const BTVODTaskInfo& info, const std::string& peerId) {
    uint8_t bytes[BTVOD_HANDSHAKE_SIZE];
    uint8_t id[20] = {};
    std::memcpy(id, peerId.data(), std::min<size_t>(20, peerId.size()));
    fn_vBuildHandshake(info.aInfoHash, id, bytes);
    return Bytes(reinterpret_cast<char*>(bytes), sizeof(bytes));
}

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> bytes(n);
    std::mt19937 rng(seed);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}

// A node that publishes a file of 9 torrent pieces of 256 KiB (the last short), and
// a scripted peer that connects to it.
class PublishedNode : public ::testing::Test {
protected:
    void SetUp() override {
        m_vMedia = randomBytes(8 * 262144 + 12345, 3);
        const std::string media = m_cDir.fn_sWrite("clip.bin", m_vMedia);
        m_pNode = std::make_unique<CVodTestNode>(m_cDir.fn_sPath() + "node/");
        ASSERT_TRUE(m_pNode->engine().fn_bPublishTask(media, "clip", m_cDir.fn_sFile("t.torrent"),
                                                      m_cInfo));
        ASSERT_EQ(m_cInfo.nPieceCount, 9);
    }
    // A connection from the scripted peer whose handshake the node answered; its
    // BITFIELD is in `bitfield`.
    std::unique_ptr<RawSocket> connect(const std::string& peerId, Bytes& bitfield) {
        auto peer = std::make_unique<RawSocket>(fn_nConnectLoopback(m_pNode->address().usPort));
        peer->send(handshakeOf(m_cInfo, peerId));
        const Bytes reply = peer->recv(BTVOD_HANDSHAKE_SIZE);
        EXPECT_EQ(reply.size(), BTVOD_HANDSHAKE_SIZE);
        EXPECT_EQ(reply.substr(20, 8), Bytes("\x65\x78\0\0\0\0\0\0", 8)) << "our reserved bytes";
        EXPECT_EQ(reply.substr(48, 8), "-TARN01-");
        auto [id, payload] = peer->message();
        EXPECT_EQ(id, BTVOD_PACKET_BITFIELD);
        bitfield = payload;
        EXPECT_EQ(peer->message().first, BTVOD_PACKET_UNCHOKE);
        return peer;
    }

    CTestTempDir m_cDir;
    std::vector<uint8_t> m_vMedia;
    std::unique_ptr<CVodTestNode> m_pNode;
    BTVODTaskInfo m_cInfo;
};
} // namespace

TEST_F(PublishedNode, IncomingPeersGetHandshakeThenABitfieldWithSpareBitsClearThenUnchoke) {
    Bytes bitfield;
    auto peer = connect("-XX0001-aaaaaaaaaaaa", bitfield);
    // 9 pieces, all present: the 7 spare bits of the second byte are clear.
    EXPECT_EQ(bitfield, Bytes("\xFF\x80", 2));
}

TEST_F(PublishedNode, RequestsAreAnsweredInTheOrderAskedWithTheStoredBytes) {
    Bytes bitfield;
    auto peer = connect("-XX0001-bbbbbbbbbbbb", bitfield);
    peer->send(frame(BTVOD_PACKET_INTERESTED));
    struct Block {
        uint32_t index, begin, length;
    };
    // A later block first, then an earlier one, then the short end of the last piece.
    const Block blocks[] = {{5, 16384, 16384}, {0, 0, 16384}, {8, 0, 12345}};
    for (const Block& b : blocks)
        peer->send(frame(BTVOD_PACKET_REQUEST, be32(b.index) + be32(b.begin) + be32(b.length)));
    for (const Block& b : blocks) {
        auto [id, payload] = peer->message();
        ASSERT_EQ(id, BTVOD_PACKET_PIECE);
        ASSERT_EQ(payload.size(), 8 + b.length);
        EXPECT_EQ(payload.substr(0, 8), be32(b.index) + be32(b.begin));
        const size_t at = size_t{b.index} * 262144 + b.begin;
        const std::vector<uint8_t> got(payload.begin() + 8, payload.end());
        const std::vector<uint8_t> want(m_vMedia.begin() + long(at),
                                        m_vMedia.begin() + long(at + b.length));
        EXPECT_TRUE(got == want) << "block " << b.index << "/" << b.begin;
    }
}

TEST_F(PublishedNode, ProtocolViolationsCloseTheConnection) {
    struct Case {
        const char* what;
        Bytes sent;
        bool closes;
    };
    const Case cases[] = {
        {"a REQUEST beyond the task", frame(BTVOD_PACKET_REQUEST, be32(9) + be32(0) + be32(16384)),
         true},
        {"a REQUEST past the short last piece",
         frame(BTVOD_PACKET_REQUEST, be32(8) + be32(0) + be32(12346)), true},
        {"a REQUEST above 128 KiB", frame(BTVOD_PACKET_REQUEST, be32(0) + be32(0) + be32(131073)),
         true},
        {"a message of 2^31 bytes", be32(0x80000000u) + Bytes(1, '\x07'), true},
        {"a BITFIELD one byte short", frame(BTVOD_PACKET_BITFIELD, Bytes(1, '\0')), true},
        {"a BITFIELD one byte long", frame(BTVOD_PACKET_BITFIELD, Bytes(3, '\0')), true},
        {"a PIECE beyond the task", frame(BTVOD_PACKET_PIECE, be32(9) + be32(0) + Bytes(100, 'x')),
         true},
        // Tolerated: ignored without harm.
        {"a REQUEST of 0 bytes", frame(BTVOD_PACKET_REQUEST, be32(0) + be32(0) + be32(0)), false},
        {"a short REQUEST", frame(BTVOD_PACKET_REQUEST, be32(0) + be32(0)), false},
        {"a HAVE beyond the piece count", frame(BTVOD_PACKET_HAVE, be32(1000)), false},
        {"a BITFIELD with spare bits set", frame(BTVOD_PACKET_BITFIELD, Bytes("\xFF\xFF", 2)),
         false},
        {"an unknown message", frame(200, "whatever"), false},
        {"a CANCEL for nothing", frame(BTVOD_PACKET_CANCEL, be32(0) + be32(0) + be32(16384)),
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        Bytes bitfield;
        auto peer = connect("-XX0002-" + std::string(11, 'c') + char('A' + n++), bitfield);
        peer->send(c.sent);
        EXPECT_EQ(peer->closedWithin(c.closes ? 3000 : 300), c.closes) << c.what;
    }
}

TEST_F(PublishedNode, ASecondConnectionWithAPeerIdAlreadyConnectedIsClosedAndTheFirstStays) {
    Bytes bitfield;
    auto first = connect("-XX0003-dddddddddddd", bitfield);
    RawSocket second(fn_nConnectLoopback(m_pNode->address().usPort));
    second.send(handshakeOf(m_cInfo, "-XX0003-dddddddddddd"));
    EXPECT_TRUE(second.closedWithin(3000));
    EXPECT_FALSE(first->closedWithin(300));
    // The first still gets answers.
    first->send(frame(BTVOD_PACKET_REQUEST, be32(1) + be32(0) + be32(8192)));
    EXPECT_EQ(first->message().first, BTVOD_PACKET_PIECE);
}

TEST_F(PublishedNode, AHandshakeForAnotherTorrentOrGarbageIsRefused) {
    BTVODTaskInfo other = m_cInfo;
    other.aInfoHash[0] ^= 0xFF;
    RawSocket unknown(fn_nConnectLoopback(m_pNode->address().usPort));
    unknown.send(handshakeOf(other, "-XX0004-eeeeeeeeeeee"));
    EXPECT_TRUE(unknown.closedWithin(3000));
    RawSocket garbage(fn_nConnectLoopback(m_pNode->address().usPort));
    garbage.send(Bytes(100, '\x01'));
    EXPECT_TRUE(garbage.closedWithin(3000));
    // A peer that sends 67 bytes of a handshake is never handled.
    RawSocket partial(fn_nConnectLoopback(m_pNode->address().usPort));
    partial.send(handshakeOf(m_cInfo, "-XX0004-ffffffffffff").substr(0, 67));
    EXPECT_TRUE(partial.recv(1, 500).empty());
}

TEST_F(PublishedNode, APeerAboveTheSendHighWaterMarkIsServedNothingMoreUntilItDrains) {
    Bytes bitfield;
    auto peer = connect("-XX0006-hhhhhhhhhhhh", bitfield);
    // The peer's receive window is kept small, so that the kernel holds little of
    // what it does not read and the node's own send queue fills.
    const int small = 16384;
    ASSERT_EQ(::setsockopt(peer->fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small)), 0);
    CBTVODConnectionsPool* pool = m_pNode->engine().fn_pPool();
    ASSERT_NE(pool, nullptr);
    CBTVODConnection* served = nullptr;
    ASSERT_TRUE(fn_bWaitFor([&] {
        pool->fn_vForEachConnection(
            [&](CConnection* c) { served = dynamic_cast<CBTVODConnection*>(c); });
        return served != nullptr;
    }));
    EXPECT_EQ(served->fn_nSendHighWater(), size_t{4} << 20) << "the default mark";
    // A lower mark keeps the test small; the rule is the same.
    constexpr size_t MARK = 1 << 20;
    served->fn_vSetSendHighWater(MARK);

    // 136 distinct 128 KiB blocks (17 MiB), far more than the mark and the kernel's
    // buffers, and well below the hard bound that would end the connection.
    struct Block {
        uint32_t index, begin;
    };
    std::vector<Block> blocks;
    for (uint32_t index = 0; index < 8; ++index)
        for (uint32_t begin = 0; begin <= 131072; begin += 8192)
            blocks.push_back({index, begin});
    Bytes requests;
    for (const Block& b : blocks)
        requests += frame(BTVOD_PACKET_REQUEST, be32(b.index) + be32(b.begin) + be32(131072));
    peer->send(frame(BTVOD_PACKET_INTERESTED) + requests);

    // While the peer reads nothing the queue stops at the mark plus at most one
    // message (13 bytes of header), and requests wait instead of being served.
    const size_t most = MARK + 131072 + 13 + 64;
    ASSERT_TRUE(fn_bWaitFor([&] { return served->fn_nSendQueued() > MARK; }, 10000))
        << "the queue never reached the mark";
    for (int look = 0; look < 30; ++look) {
        ASSERT_LE(served->fn_nSendQueued(), most) << "look " << look;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(served->fn_nQueuedUploads(), 0u) << "requests wait while the peer does not read";

    // Once the peer reads, every request is answered, in order, with the stored bytes.
    for (size_t i = 0; i < blocks.size(); ++i) {
        auto [id, payload] = peer->message(10000);
        ASSERT_EQ(id, BTVOD_PACKET_PIECE) << "block " << i;
        ASSERT_EQ(payload.size(), 8u + 131072u);
        EXPECT_EQ(payload.substr(0, 8), be32(blocks[i].index) + be32(blocks[i].begin));
        const size_t at = size_t{blocks[i].index} * 262144 + blocks[i].begin;
        EXPECT_EQ(std::memcmp(payload.data() + 8, m_vMedia.data() + at, 131072), 0)
            << "block " << i;
    }
}

TEST(VodPeerConduct, AnOutgoingConnectionSendsOnlyItsHandshakeUntilThePeersHasArrived) {
    CTestTempDir dir;
    const std::vector<uint8_t> media = randomBytes(8 * 262144 + 12345, 4);
    const std::string mediaPath = dir.fn_sWrite("clip.bin", media);
    CVodTestNode publisher(dir.fn_sPath() + "a/");
    BTVODTaskInfo info;
    ASSERT_TRUE(
        publisher.engine().fn_bPublishTask(mediaPath, "clip", dir.fn_sFile("t.torrent"), info));

    uint16_t port = 0;
    RawSocket listener(fn_nListenLoopback(port));
    ASSERT_GE(listener.fd(), 0);
    CVodTestNode node(dir.fn_sPath() + "b/");
    PeerAddress scripted;
    scripted.sAddress = "127.0.0.1";
    scripted.usPort = port;
    node.booster().fn_vSetPeers({scripted});
    BTVODTaskInfo task;
    ASSERT_TRUE(node.engine().fn_bStartTaskFromFile(dir.fn_sFile("t.torrent"), task));

    pollfd p{listener.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1) << "the node never dialled";
    RawSocket peer(::accept(listener.fd(), nullptr, nullptr));
    const Bytes theirs = peer.recv(BTVOD_HANDSHAKE_SIZE);
    ASSERT_EQ(theirs.size(), BTVOD_HANDSHAKE_SIZE);
    EXPECT_EQ(theirs.substr(28, 20), Bytes(reinterpret_cast<const char*>(info.aInfoHash), 20));
    EXPECT_TRUE(peer.recv(1, 400).empty()) << "something followed the handshake before ours";
    peer.send(handshakeOf(info, "-XX0005-gggggggggggg"));
    auto [id, bitfield] = peer.message();
    EXPECT_EQ(id, BTVOD_PACKET_BITFIELD);
    EXPECT_EQ(bitfield, Bytes(2, '\0'));
    EXPECT_EQ(peer.message().first, BTVOD_PACKET_UNCHOKE);
    // Interest follows our BITFIELD; requests follow our UNCHOKE, on the 8 KiB grid.
    Bytes all("\xFF\x80", 2);
    peer.send(frame(BTVOD_PACKET_BITFIELD, all) + frame(BTVOD_PACKET_UNCHOKE));
    EXPECT_EQ(peer.message().first, BTVOD_PACKET_INTERESTED);
    auto [requestId, request] = peer.message(10000);
    ASSERT_EQ(requestId, BTVOD_PACKET_REQUEST);
    ASSERT_EQ(request.size(), 12u);
    EXPECT_EQ(ntohl(*reinterpret_cast<const uint32_t*>(request.data() + 4)) % 8192, 0u);
    EXPECT_EQ(request.substr(8, 4), be32(8192));
}

TEST(VodPeerConduct, AConnectionToOurselvesIsClosedAndNotDialledAgain) {
    CTestTempDir dir;
    const std::string mediaPath = dir.fn_sWrite("clip.bin", randomBytes(300000, 5));
    CVodTestNode publisher(dir.fn_sPath() + "a/");
    BTVODTaskInfo info;
    ASSERT_TRUE(
        publisher.engine().fn_bPublishTask(mediaPath, "clip", dir.fn_sFile("t.torrent"), info));
    CVodTestNode node(dir.fn_sPath() + "b/");
    // The tracker lists the node itself, under a name its own address does not match.
    PeerAddress itself = node.address();
    itself.sAddress = "localhost";
    node.booster().fn_vSetPeers({itself});
    testing::internal::CaptureStdout();
    BTVODTaskInfo task;
    ASSERT_TRUE(node.engine().fn_bStartTaskFromFile(dir.fn_sFile("t.torrent"), task));
    // Several scan periods (200 ms here): a second dial would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string out = testing::internal::GetCapturedStdout();
    size_t seen = 0;
    for (size_t at = out.find("a connection to ourselves"); at != std::string::npos;
         at = out.find("a connection to ourselves", at + 1))
        ++seen;
    EXPECT_EQ(seen, 1u) << "dialled once, seen by the accepting end";
    EXPECT_EQ(node.engine().fn_nNeighbourCount(task.nTaskKey), 0);
}
