// A live source node between a real origin (VLC) and real players (ffmpeg), with
// opentracker and a scripted program server: the whole path a channel takes.
#include "InfoHash.h"
#include "LiveE2eSupport.h"
#include "LoopbackSockets.h"
#include "ProgTestSupport.h"
#include "TestWait.h"
#include "TrackerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {
// Time limit in seconds given to each ffmpeg player; expectDecoded also waits up to this long, as
// 120000 ms, for a player to end.
constexpr int PLAYER_LIMIT_S = 120;

// Reads four bytes from `at` as a big-endian number; callers must ensure they exist. Example: 00
// 00 01 02 gives 258.
uint32_t u32be(const std::string& bytes, size_t at) {
    return uint32_t{static_cast<uint8_t>(bytes[at])} << 24 |
           uint32_t{static_cast<uint8_t>(bytes[at + 1])} << 16 |
           uint32_t{static_cast<uint8_t>(bytes[at + 2])} << 8 | static_cast<uint8_t>(bytes[at + 3]);
}

// Whether a changes message holds code 3 (live program added as marked) with this
// name, id and the live kind.
bool hasLiveChannel(const std::string& payload, const std::string& name, const std::string& id) {
    if (payload.size() < 4)
        return false;
    // The payload is a 4-byte entry count, then entries. Each starts with a code byte; code 0
    // carries nothing more, and other codes carry a 4-byte name length, the name, a 20-byte id and
    // a 4-byte kind.
    const uint32_t count = u32be(payload, 0);
    size_t at = 4;
    for (uint32_t i = 0; i < count && at < payload.size(); ++i) {
        const uint8_t code = static_cast<uint8_t>(payload[at++]);
        if (code == 0)
            continue;
        // A truncated entry ends the search as a miss instead of reading past the end.
        if (at + 4 > payload.size())
            return false;
        const uint32_t nameLength = u32be(payload, at);
        at += 4;
        // The 24 covers the 20-byte id and the 4-byte kind: a name of 11 bytes such as "E2E
        // channel" needs 35 bytes after the length field.
        if (at + nameLength + 24 > payload.size())
            return false;
        const std::string gotName = payload.substr(at, nameLength);
        const std::string gotId = payload.substr(at + nameLength, 20);
        const uint32_t kind = u32be(payload, at + nameLength + 20);
        at += nameLength + 24;
        // Non-matching entries are skipped, and the scan continues to the stated count or the
        // payload's end.
        if (code == 3 && gotName == name && gotId == id && kind == 0)
            return true;
    }
    return false;
}

// A program server that takes each contact, looks for the channel and closes it.
class ProgramServerWatch {
public:
    // The listen happens before the thread starts so that port() is valid at once. The 200 ms
    // accept timeout lets the loop see m_stop or m_found within about that time.
    ProgramServerWatch(const std::string& name, const std::string& id) {
        m_listening = m_server.listen();
        m_thread = std::thread([this, name, id] {
            while (!m_stop && !m_found) {
                if (!m_server.accept(200))
                    continue;
                pt::ProgFrame frame;
                // Each frame read waits up to 3 s. A type-105 frame is checked for the channel,
                // and a type-104 frame, a timeout or a closed connection ends this contact.
                while (m_server.readFrame(frame, 3000)) {
                    if (frame.type == 105 && hasLiveChannel(frame.payload, name, id))
                        m_found = true;
                    if (frame.type == 104)
                        break;
                }
                m_server.closeClient();
            }
        });
    }
    // The join returns after the worker notices m_stop, which takes at most one accept or
    // frame-read timeout.
    ~ProgramServerWatch() {
        m_stop = true;
        m_thread.join();
    }
    bool listening() const { return m_listening; }
    uint16_t port() const { return m_server.port(); }
    bool found() const { return m_found; }

private:
    pt::ScriptedProgServer m_server;
    bool m_listening = false;
    // Atomic because the test thread reads m_found and sets m_stop while the worker runs.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_found{false};
    std::thread m_thread;
};

class LiveSource : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A failed ASSERT here skips the test body, so each test starts with the media made and
        // the origin running.
        ASSERT_TRUE(le::inputMedia(LIVE_E2E_CACHE, m_media, error)) << error;
        ASSERT_TRUE(m_origin.start(m_media, fn_nFreeLoopbackPort(), error)) << error;
    }
    void expectDecoded(le::FfmpegPlayer& player, int seconds, const char* which) {
        EXPECT_EQ(player.finish(PLAYER_LIMIT_S * 1000), 0) << which << ": " << player.errors();
        // One second of slack below the requested media length.
        EXPECT_GE(player.decodedSeconds(), seconds - 1.0) << which;
        EXPECT_EQ(player.errors(), "") << which;
    }

    std::string m_media;
    le::VlcOrigin m_origin;
};
} // namespace

TEST_F(LiveSource, PublishesTheOriginToPlayersTheTrackerAndTheProgramServer) {
    const std::string header = le::waitForOriginHeader(m_origin.port(), 15000);
    ASSERT_FALSE(header.empty()) << "the origin gave no stream header";
    const std::string id = le::channelIdOf(header);
    // The tracker is started knowing only this channel's hash.
    const std::string hex = fn_sHashToHex(reinterpret_cast<const uint8_t*>(id.data()));
    tt::OpenTracker tracker;
    std::string error;
    ASSERT_TRUE(tracker.start({hex}, error)) << error;
    // Built before the node so that its port can be passed to the node at start.
    ProgramServerWatch programs("E2E channel", id);
    ASSERT_TRUE(programs.listening());

    le::LiveSourceNode node;
    ASSERT_TRUE(node.start(LARKSPUR_NODE, m_origin.url(), tracker.port(), programs.port(),
                           "E2E channel", error))
        << error;
    const std::string link = node.waitForLink(30000);
    // The link must carry the 40-digit hex of the header's digest and the name given to the node.
    ASSERT_EQ(link, "lklive://" + hex + "/?name=E2E channel") << node.errors();

    // The stuck connection stays open while both ffmpeg players play, so a client that never reads
    // must not hold back the others.
    le::StuckPlayer stuck;
    ASSERT_TRUE(stuck.start(node.port()));
    le::FfmpegPlayer first;
    ASSERT_TRUE(first.start(node.port(), 20, PLAYER_LIMIT_S, error)) << error;
    // The 10 s pause makes the second player join a stream already in progress.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    le::FfmpegPlayer late;
    ASSERT_TRUE(late.start(node.port(), 20, PLAYER_LIMIT_S, error)) << error;
    expectDecoded(first, 20, "first player");
    expectDecoded(late, 20, "late player");

    EXPECT_TRUE(fn_bWaitFor([&] {
        auto ports = le::trackerPeerPorts(tracker.port(), id);
        return std::find(ports.begin(), ports.end(), node.port()) != ports.end();
    })) << "opentracker does not list the node";
    EXPECT_TRUE(fn_bWaitFor([&] { return programs.found(); }))
        << "the program server got no live channel record";
    EXPECT_EQ(node.stop(), 0);
}

TEST_F(LiveSource, ReconnectsALostOriginAndItsPlayersReconnectCleanly) {
    std::string error;
    le::LiveSourceNode node;
    // Nothing listens on the tracker and program server ports: announces fail quietly.
    ASSERT_TRUE(node.start(LARKSPUR_NODE, m_origin.url(), fn_nFreeLoopbackPort(),
                           fn_nFreeLoopbackPort(), "outage", error))
        << error;
    const std::string link = node.waitForLink(30000);
    ASSERT_FALSE(link.empty()) << node.errors();

    le::FfmpegPlayer player;
    ASSERT_TRUE(player.start(node.port(), 30, PLAYER_LIMIT_S, error)) << error;
    ASSERT_TRUE(fn_bWaitFor([&] { return player.decodedSeconds() > 1; }, 30000));
    // Waiting until the player has decoded over a second ensures the outage hits a stream that is
    // already playing.
    m_origin.stop();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    // The 5 s pause gives the node time to report the lost origin on its status line in stderr.
    EXPECT_NE(node.errors().find("origin connecting"), std::string::npos)
        << "the status line does not show the lost origin";
    // The origin restarts on the same port, so the node's origin URL still reaches it.
    ASSERT_TRUE(m_origin.start(m_media, m_origin.port(), error)) << error;
    // The restarted origin's packets need its new header: the player connected
    // before the outage is closed once they arrive, having decoded all it got (its
    // client reports the end of any such stream as a read error), and a player that
    // connects again decodes the new run.
    EXPECT_EQ(player.finish(PLAYER_LIMIT_S * 1000), 0) << player.errors();
    // Only undecodable media counts as a failure here, not the read error that ends the stream.
    EXPECT_EQ(player.decodeErrors(), "");
    EXPECT_GT(player.decodedSeconds(), 1.0);
    le::FfmpegPlayer after;
    ASSERT_TRUE(after.start(node.port(), 5, PLAYER_LIMIT_S, error)) << error;
    expectDecoded(after, 5, "player after the outage");
    EXPECT_EQ(node.stop(), 0);
}
