// The distribution engine on loopback: a viewer fetches the channel from a source
// node, and a raw peer checks the handshake, the hello checks, requests and bounds.
#include "ByteOrder.h"
#include "CByteBuffer.h"
#include "DiveWire.h"
#include "LiveDistributionEngine.h"
#include "LiveTestSupport.h"
#include "LoopbackSockets.h"
#include "TestWait.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using lt::packet;
using lt::payloadOf;

namespace {
// The one channel id every source, viewer and hello here shares: 20 bytes, the length copied into
// the hello's channel id by helloFor, and the key the fake tracker's peers are set under.
const std::string CHANNEL_ID(20, '\x42');
// 1024 is a multiple of 64, so a source window filled from here starts on a block boundary and its
// first map begins at FIRST_SEQ itself.
constexpr uint32_t FIRST_SEQ = 1024;

// The id defaults to CHANNEL_ID so that a source and a viewer built with only a role meet on the
// same channel.
LiveChannelSettings channelSettings(ChannelRole role, const std::string& id = CHANNEL_ID) {
    LiveChannelSettings settings;
    settings.eRole = role;
    settings.sId = id;
    settings.sName = "test";
    return settings;
}

// Text and length both vary with the number, so a packet stored under the wrong number fails the
// comparison; 1030 gives "packet-1030" followed by 30 'x' (1030 % 50).
std::string payloadFor(uint32_t seq) {
    return "packet-" + std::to_string(seq) + std::string(seq % 50, 'x');
}

// A source node whose window holds FIRST_SEQ ... FIRST_SEQ + count - 1 and a header.
struct SourceNode {
    // Every source test starts the listener here, so the rig is never torn down with the listener
    // left unstarted.
    lt::MediatorRig rig;
    // Zero until start reads the listener's port.
    uint16_t usPort = 0;

    // The listener must be running before its port can be read, and the header is taken before any
    // packet. The ASSERTs here only return from start, so every caller wraps it in
    // ASSERT_NO_FATAL_FAILURE to stop the test too.
    void start(uint32_t count) {
        ASSERT_TRUE(rig.listener.fn_bStart());
        ASSERT_TRUE(rig.startChannel(channelSettings(CHANNEL_ROLE_SOURCE)));
        const std::string header = "stream header bytes";
        // These bytes are what the viewer test and the header request test later expect back.
        rig.channel->TakeStreamHeader(reinterpret_cast<const uint8_t*>(header.data()),
                                      header.size());
        // With count 512 the window holds 1024 … 1535, eight blocks of 64.
        for (uint32_t seq = FIRST_SEQ; seq < FIRST_SEQ + count; ++seq)
            ASSERT_TRUE(
                rig.channel->InsertPacket(packet(STREAM_PACKET_DATA, seq, payloadFor(seq))));
        std::string address;
        // Only the port is kept; peers reach the node on 127.0.0.1.
        rig.listener.fn_vGetLocalAddress(address, usPort);
    }
};

// EXPECT rather than ASSERT because a function with a return value cannot use the fatal form; a
// failed write still yields whatever bytes were appended.
std::vector<uint8_t> frameOf(uint8_t type, const std::vector<uint8_t>& payload) {
    CByteBuffer out;
    EXPECT_TRUE(fn_bAppendDiveFrame(out, type, payload.data(), payload.size()));
    return std::vector<uint8_t>(out.fn_pData(), out.fn_pData() + out.fn_nLength());
}

// Only the channel id is set; every other hello field keeps its default. The result is the payload
// of a DIVE_HELLO frame, not a whole frame.
std::vector<uint8_t> helloFor(const std::string& id) {
    DiveHello hello;
    std::copy(id.begin(), id.end(), hello.aChannelId.begin());
    CByteBuffer out;
    EXPECT_TRUE(fn_bWriteHello(out, hello));
    return std::vector<uint8_t>(out.fn_pData(), out.fn_pData() + out.fn_nLength());
}

// One received frame: its type byte and its payload without the 5-byte head.
struct Message {
    uint8_t nType;
    std::vector<uint8_t> vPayload;
};

// The far side of a distribution connection, on a plain socket.
class RawPeer {
public:
    // A negative descriptor marks a failed connect, which tests check through connected() before
    // using the peer.
    explicit RawPeer(uint16_t port) : m_nFd(fn_nConnectLoopback(port)) {}
    ~RawPeer() {
        if (m_nFd >= 0)
            ::close(m_nFd);
    }
    bool connected() const { return m_nFd >= 0; }
    // MSG_NOSIGNAL makes a send to a socket the engine has already closed fail with an error
    // instead of raising SIGPIPE, which would end the whole test process. A short send fails the
    // test.
    void send(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(::send(m_nFd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // The handshake frame carries the four letters and is followed straight away by the hello;
    // tests that need another order send the frames themselves.
    void open(const std::string& id) {
        send(frameOf(DIVE_HANDSHAKE, {'D', 'I', 'V', 'E'}));
        send(frameOf(DIVE_HELLO, helloFor(id)));
    }
    // Reads messages until one of `type` arrives (true) or the peer closes or 10 s pass.
    bool waitFor(uint8_t type, Message& out) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            // Parsing always starts at the front of the buffer, which holds only bytes not yet
            // consumed.
            const DiveFrame frame = fn_cReadDiveFrame(m_vBuffered.data(), m_vBuffered.size());
            if (frame.eStatus == DIVE_FRAME_COMPLETE) {
                // The payload starts after the 4-byte length and the type byte and ends at nTotal.
                Message message{frame.nType,
                                std::vector<uint8_t>(m_vBuffered.begin() + 5,
                                                     m_vBuffered.begin() + frame.nTotal)};
                // Dropping the consumed frame keeps the next frame at the front for the next
                // parse.
                m_vBuffered.erase(m_vBuffered.begin(), m_vBuffered.begin() + frame.nTotal);
                if (message.nType == type) {
                    out = message;
                    return true;
                }
                // Frames of other types are thrown away, and parsing goes on before reading,
                // because one recv may have brought several frames.
                continue;
            }
            // Reached with an incomplete frame; readSome is false only once the socket is closed
            // or fails.
            if (!readSome())
                return false;
        }
        return false;
    }
    // True when the other side closed within 10 s; what it sent before is skipped.
    bool waitForClose() {
        // Bytes that arrive meanwhile pile up in the buffer unparsed.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            // readSome is false only after recv reported end or error, which has just set
            // m_bClosed, so this returns true in that case.
            if (!readSome())
                return m_bClosed;
        }
        return false;
    }

private:
    // Waits at most 100 ms. A timeout or a poll failure counts as "nothing yet" and returns true,
    // so callers keep looping until their own deadline.
    bool readSome() {
        pollfd entry{m_nFd, POLLIN, 0};
        if (::poll(&entry, 1, 100) <= 0)
            return true;
        uint8_t chunk[65536];
        const ssize_t got = ::recv(m_nFd, chunk, sizeof(chunk), 0);
        // Zero is an orderly close and a negative value an error such as a reset; both end the
        // connection for the tests.
        if (got <= 0) {
            m_bClosed = true;
            return false;
        }
        m_vBuffered.insert(m_vBuffered.end(), chunk, chunk + got);
        return true;
    }

    int m_nFd;
    bool m_bClosed = false;
    std::vector<uint8_t> m_vBuffered;
};

// Request numbers and raw length fields on the wire are big-endian.
std::vector<uint8_t> u32be(uint32_t value) {
    std::vector<uint8_t> bytes(4);
    fn_vWriteU32BE(bytes.data(), value);
    return bytes;
}
} // namespace

TEST(Distribution, AViewerFetchesTheChannelFromTheSource) {
    SourceNode source;
    ASSERT_NO_FATAL_FAILURE(source.start(512));
    lt::MediatorRig viewer;
    ASSERT_TRUE(viewer.listener.fn_bStart());
    viewer.tracker.setPeers(CHANNEL_ID, {{"127.0.0.1", source.usPort}});
    ASSERT_TRUE(viewer.startChannel(channelSettings(CHANNEL_ROLE_VIEWER)));
    // The pool is reached through the viewer's mediator; the state check below reports the pool's
    // state text on failure.
    LiveDistributionClientsMgr& pool = viewer.mediator.GetDistribution()->GetPool();
    ASSERT_TRUE(fn_bWaitFor([&] { return pool.GetState() == SchedulingState::Streaming; }))
        << "state " << fn_sSchedulingStateText(pool.GetState());
    StreamPacketRing& window = viewer.channel->GetWindow();
    // A non-zero head is taken as the first sign that packets have arrived from the source.
    ASSERT_TRUE(fn_bWaitFor([&] { return window.GetHead() != 0; }));
    // The viewer starts at the median block the source offers and takes whole blocks.
    const uint32_t first = window.GetFirst();
    // The viewer takes whole blocks of 64, so its first number is block aligned and lies inside
    // the source's 1024 … 1535.
    EXPECT_EQ(first % 64, 0u);
    EXPECT_GE(first, FIRST_SEQ);
    EXPECT_LT(first, FIRST_SEQ + 512);
    // Every number from first to last must be present exactly, with the payload the source stored
    // under it.
    for (uint32_t seq = first; seq <= window.GetLast(); ++seq) {
        StreamPacket got;
        ASSERT_TRUE(window.ReadExact(seq, got)) << seq;
        EXPECT_EQ(payloadOf(got), payloadFor(seq)) << seq;
    }
    StreamPacket header;
    // The stream header travels apart from the packets, so it is waited for on its own.
    ASSERT_TRUE(fn_bWaitFor([&] { return viewer.channel->CopyStreamHeader(header); }));
    EXPECT_EQ(payloadOf(header), "stream header bytes");
    const DistributionStats stats = pool.GetStats();
    // At least one whole block of data was flushed, no stubs were, and the source is the only
    // neighbour.
    EXPECT_GE(stats.nFlushedData, 64u);
    EXPECT_EQ(stats.nFlushedStubs, 0u);
    EXPECT_EQ(stats.nNeighbours, 1);
}

TEST(Distribution, AViewerAnnouncesABlockToItsPeersAsSoonAsItCompletes) {
    SourceNode source;
    ASSERT_NO_FATAL_FAILURE(source.start(512));
    lt::MediatorRig viewer;
    ASSERT_TRUE(viewer.listener.fn_bStart());
    viewer.tracker.setPeers(CHANNEL_ID, {{"127.0.0.1", source.usPort}});
    ASSERT_TRUE(viewer.startChannel(channelSettings(CHANNEL_ROLE_VIEWER)));
    StreamPacketRing& window = viewer.channel->GetWindow();
    // Waiting for 1535 means the viewer holds the source's whole initial window before the rounds
    // begin.
    ASSERT_TRUE(fn_bWaitFor([&] { return window.GetLast() == FIRST_SEQ + 511; }, 20000));
    std::string address;
    uint16_t viewerPort = 0;
    viewer.listener.fn_vGetLocalAddress(address, viewerPort);
    // The viewer completes blocks just after the source's maps, which come every
    // 2.4 s; a peer that says hello 1.2 s after a completion gets the viewer's periodic
    // maps half a period away from the next one. A map that shows the next block
    // within 600 ms of its completion is therefore the announcement.
    for (uint32_t round = 0; round < 2; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        // A new peer each round, so each round begins with a fresh hello and its answering map.
        RawPeer peer(viewerPort);
        ASSERT_TRUE(peer.connected());
        peer.open(CHANNEL_ID);
        Message message;
        ASSERT_TRUE(peer.waitFor(DIVE_BUFFER_MAP, message)); // the answer to the hello
        // Round 0 adds 1536 … 1599 and round 1 adds 1600 … 1663, one new block each.
        const uint32_t start = FIRST_SEQ + 512 + 64 * round;
        for (uint32_t seq = start; seq < start + 64; ++seq)
            ASSERT_TRUE(
                source.rig.channel->InsertPacket(packet(STREAM_PACKET_DATA, seq, payloadFor(seq))));
        ASSERT_TRUE(fn_bWaitFor([&] { return window.GetLast() == start + 63; }, 20000)) << round;
        const auto completed = std::chrono::steady_clock::now();
        bool shown = false;
        // Maps that do not yet show both ends of the new block are skipped; the loop ends when one
        // does or the peer gives up.
        while (!shown && peer.waitFor(DIVE_BUFFER_MAP, message)) {
            BufferMap map;
            shown = fn_bReadBufferMap(message.vPayload.data(), message.vPayload.size(), map) &&
                    map.fn_bHas(start) && map.fn_bHas(start + 63);
        }
        ASSERT_TRUE(shown) << round;
        // Measured from the moment the viewer's window was seen holding the block, not from when
        // it was inserted at the source.
        EXPECT_LT(std::chrono::steady_clock::now() - completed, std::chrono::milliseconds(600))
            << round;
    }
}

TEST(Distribution, ASourceAnswersHelloRequestsAndHeaderRequests) {
    SourceNode source;
    ASSERT_NO_FATAL_FAILURE(source.start(512));
    RawPeer peer(source.usPort);
    ASSERT_TRUE(peer.connected());
    peer.open(CHANNEL_ID);
    Message message;
    // The source answers the hello with its own hello and then a buffer map.
    ASSERT_TRUE(peer.waitFor(DIVE_HELLO, message));
    ASSERT_TRUE(peer.waitFor(DIVE_BUFFER_MAP, message));
    BufferMap map;
    ASSERT_TRUE(fn_bReadBufferMap(message.vPayload.data(), message.vPayload.size(), map));
    // With the window aligned at 1024, the map starts there and holds both 1024 and 1535.
    EXPECT_EQ(map.nFirst, FIRST_SEQ);
    EXPECT_TRUE(map.fn_bHas(FIRST_SEQ) && map.fn_bHas(FIRST_SEQ + 511));

    // One held number, 1029, and one far beyond the window, 5024, in a single request. waitFor
    // drops frames of other types, so this passes only if the data comes before the not-have.
    std::vector<uint8_t> request = u32be(FIRST_SEQ + 5);
    const std::vector<uint8_t> absent = u32be(FIRST_SEQ + 4000);
    request.insert(request.end(), absent.begin(), absent.end());
    peer.send(frameOf(DIVE_REQUEST, request));
    ASSERT_TRUE(peer.waitFor(DIVE_DATA, message));
    DiveData data;
    ASSERT_TRUE(fn_bReadData(message.vPayload.data(), message.vPayload.size(), data));
    EXPECT_EQ(data.nSeq, FIRST_SEQ + 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.pBytes), data.nBytes),
              payloadFor(FIRST_SEQ + 5));
    ASSERT_TRUE(peer.waitFor(DIVE_NOT_HAVE, message));
    uint32_t missing = 0;
    ASSERT_TRUE(fn_bReadNotHave(message.vPayload.data(), message.vPayload.size(), missing));
    EXPECT_EQ(missing, FIRST_SEQ + 4000);

    // A header request has an empty payload, so its frame is just the 5-byte head.
    peer.send(frameOf(DIVE_HEADER_REQUEST, {}));
    ASSERT_TRUE(peer.waitFor(DIVE_HEADER, message));
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    // The header payload is a 4-byte length followed by the bytes.
    ASSERT_TRUE(fn_bReadHeader(message.vPayload.data(), message.vPayload.size(), bytes, length));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), "stream header bytes");
}

TEST(Distribution, HostilePeersAreClosed) {
    SourceNode source;
    // Only one block is needed; these cases never reach the packets.
    ASSERT_NO_FATAL_FAILURE(source.start(64));
    struct Case {
        const char* name;
        std::vector<uint8_t> after;
    };
    // A length of DIVE_FRAME_MAX + 1 followed by a type byte and no payload; the length in the
    // head alone is enough to reject it.
    std::vector<uint8_t> oversized = u32be(DIVE_FRAME_MAX + 1);
    oversized.push_back(DIVE_DATA);
    // Claims 512 characters of map text but only one follows.
    std::vector<uint8_t> lyingMap = u32be(FIRST_SEQ);
    const std::vector<uint8_t> textLength = u32be(512);
    lyingMap.insert(lyingMap.end(), textLength.begin(), textLength.end());
    lyingMap.push_back('1');
    const std::vector<Case> cases = {
        {"hello for another channel", frameOf(DIVE_HELLO, helloFor(std::string(20, 'z')))},
        {"short hello", frameOf(DIVE_HELLO, {1, 2, 3})},
        {"length above 1 MiB", oversized},
        {"length zero", u32be(0)},
        {"buffer map text beyond its message", frameOf(DIVE_BUFFER_MAP, lyingMap)},
    };
    for (const Case& c : cases) {
        RawPeer peer(source.usPort);
        ASSERT_TRUE(peer.connected()) << c.name;
        peer.send(frameOf(DIVE_HANDSHAKE, {'D', 'I', 'V', 'E'}));
        // Cases named for a hello send their bad hello in place of the good one; the others first
        // pass the hello so that their bytes reach a connection already past that check.
        if (std::string(c.name).find("hello") == std::string::npos)
            peer.send(frameOf(DIVE_HELLO, helloFor(CHANNEL_ID)));
        peer.send(c.after);
        EXPECT_TRUE(peer.waitForClose()) << c.name;
    }
    // The engine is still serving.
    RawPeer after(source.usPort);
    after.open(CHANNEL_ID);
    Message message;
    EXPECT_TRUE(after.waitFor(DIVE_BUFFER_MAP, message));
}

TEST(Distribution, RequestsBeforeHelloAreIgnoredAndShortDataDoesNothing) {
    SourceNode source;
    ASSERT_NO_FATAL_FAILURE(source.start(64));
    RawPeer peer(source.usPort);
    // Handshake only: the connection stays choked until the hello.
    peer.send(frameOf(DIVE_HANDSHAKE, {'D', 'I', 'V', 'E'}));
    // Choked until the hello: this request must go unanswered.
    peer.send(frameOf(DIVE_REQUEST, u32be(FIRST_SEQ)));
    // Three bytes are too short for a data payload; the connection must stay open, as the later
    // answer shows.
    peer.send(frameOf(DIVE_DATA, {1, 2, 3}));
    peer.send(frameOf(DIVE_HELLO, helloFor(CHANNEL_ID)));
    peer.send(frameOf(DIVE_REQUEST, u32be(FIRST_SEQ + 1)));
    Message message;
    // Had the choked request been served, the first data would carry 1024 and the check below
    // would fail.
    ASSERT_TRUE(peer.waitFor(DIVE_DATA, message));
    DiveData data;
    ASSERT_TRUE(fn_bReadData(message.vPayload.data(), message.vPayload.size(), data));
    EXPECT_EQ(data.nSeq, FIRST_SEQ + 1) << "the request sent while choked was ignored";
}

TEST(Distribution, TenKnownPeersSendNewcomersOnWithARedirect) {
    lt::MediatorRig viewer;
    ASSERT_TRUE(viewer.listener.fn_bStart());
    // No peers are set on the tracker, so every connection this viewer has comes from the raw
    // peers below.
    ASSERT_TRUE(viewer.startChannel(channelSettings(CHANNEL_ROLE_VIEWER)));
    std::string address;
    uint16_t port = 0;
    viewer.listener.fn_vGetLocalAddress(address, port);
    LiveDistributionClientsMgr& pool = viewer.mediator.GetDistribution()->GetPool();
    // A well-formed map: first number 1024, text length 1, text "1", which marks 1024 held.
    std::vector<uint8_t> map = u32be(FIRST_SEQ);
    const std::vector<uint8_t> textLength = u32be(1);
    map.insert(map.end(), textLength.begin(), textLength.end());
    map.push_back('1');
    std::vector<std::unique_ptr<RawPeer>> known;
    // Each peer completes its hello and sends a map; the pool's known peer count is what is waited
    // for afterwards.
    for (size_t i = 0; i < DIVE_KNOWN_PEERS_MAX; ++i) {
        known.push_back(std::make_unique<RawPeer>(port));
        known.back()->open(CHANNEL_ID);
        Message hello;
        ASSERT_TRUE(known.back()->waitFor(DIVE_HELLO, hello)) << i;
        known.back()->send(frameOf(DIVE_BUFFER_MAP, map));
    }
    ASSERT_TRUE(fn_bWaitFor([&] { return pool.GetKnownPeerCount() >= DIVE_KNOWN_PEERS_MAX; }));
    RawPeer newcomer(port);
    newcomer.open(CHANNEL_ID);
    Message redirect;
    // The newcomer is answered with a redirect to another peer on loopback in place of the normal
    // exchange.
    ASSERT_TRUE(newcomer.waitFor(DIVE_REDIRECT, redirect));
    DiveRedirect named;
    ASSERT_TRUE(fn_bReadRedirect(redirect.vPayload.data(), redirect.vPayload.size(), named));
    EXPECT_EQ(named.sAddress, "127.0.0.1");
    EXPECT_NE(named.usPort, 0);
    // The count is unchanged after the redirect, so the newcomer was not added.
    EXPECT_EQ(pool.GetKnownPeerCount(), DIVE_KNOWN_PEERS_MAX) << "the newcomer is not taken in";
}
