// Viewers of a live channel on loopback: VLC as the origin, a larkspur-node source,
// larkspur-node viewers found through opentracker, ffmpeg playing from each viewer's
// local stream server. One run covers the steady viewers, a viewer killed with
// SIGKILL, a late joiner and a peer that asks for packets and never reads them.
#include "InfoHash.h"
#include "LiveE2eSupport.h"
#include "LoopbackSockets.h"
#include "TestWait.h"
#include "TrackerTestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr int PLAYER_LIMIT_S = 150;
constexpr int PLAYED_SECONDS = 30;
constexpr int LATE_PLAYED_SECONDS = 15;
constexpr double CONTINUITY_MIN = 0.95;

void appendU32BE(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(value >> shift));
}

std::string frame(uint8_t type, const std::string& payload) {
    std::string out;
    appendU32BE(out, static_cast<uint32_t>(payload.size() + 1));
    out.push_back(static_cast<char>(type));
    return out + payload;
}

// A peer that opens a distribution connection, asks for every packet again and
// again, and never reads a byte of the answers.
class GreedyPeer {
public:
    GreedyPeer(uint16_t port, const std::string& id) : m_nFd(fn_nConnectLoopback(port)) {
        std::string hello = id + std::string(40 + 12, '\0');
        send(frame(8, "DIVE") + frame(9, hello));
    }
    ~GreedyPeer() {
        if (m_nFd >= 0)
            ::close(m_nFd);
    }
    // One request for `count` numbers from `first`.
    void ask(uint32_t first, uint32_t count) {
        std::string numbers;
        for (uint32_t i = 0; i < count; ++i)
            appendU32BE(numbers, first + i);
        send(frame(5, numbers));
    }

private:
    void send(const std::string& bytes) {
        if (m_nFd >= 0)
            (void)::send(m_nFd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    int m_nFd;
};

void expectPlayed(le::FfmpegPlayer& player, int seconds, const std::string& which) {
    EXPECT_EQ(player.finish(PLAYER_LIMIT_S * 1000), 0) << which << ": " << player.errors();
    EXPECT_GE(player.decodedSeconds(), seconds - 1.0) << which;
    EXPECT_EQ(player.decodeErrors(), "") << which;
}
} // namespace

TEST(LiveView, ViewersPlayTheChannelThroughEachOther) {
    std::string error;
    std::string media;
    ASSERT_TRUE(le::inputMedia(LIVE_E2E_CACHE, media, error)) << error;
    le::VlcOrigin origin;
    ASSERT_TRUE(origin.start(media, fn_nFreeLoopbackPort(), error)) << error;
    const std::string header = le::waitForOriginHeader(origin.port(), 15000);
    ASSERT_FALSE(header.empty()) << "the origin gave no stream header";
    const std::string id = le::channelIdOf(header);
    const std::string hex = fn_sHashToHex(reinterpret_cast<const uint8_t*>(id.data()));
    tt::OpenTracker tracker;
    ASSERT_TRUE(tracker.start({hex}, error)) << error;

    le::LiveSourceNode source;
    ASSERT_TRUE(source.start(LARKSPUR_NODE, origin.url(), tracker.port(), fn_nFreeLoopbackPort(),
                             "E2E", error))
        << error;
    ASSERT_FALSE(source.waitForLink(30000).empty()) << source.errors();

    // Three steady viewers and one that is killed while the others play.
    std::vector<std::unique_ptr<le::LiveViewNode>> viewers;
    for (int i = 0; i < 4; ++i) {
        viewers.push_back(std::make_unique<le::LiveViewNode>());
        ASSERT_TRUE(viewers.back()->start(LARKSPUR_NODE, hex, tracker.port(), error)) << error;
    }
    // A player is started once its viewer holds packets, as the client starts playing
    // once the window fills: a player served before the header comes gets none.
    auto holdsPackets = [](const le::LiveViewNode& viewer) {
        uint64_t packets = 0, stubs = 0;
        return viewer.continuityCounts(packets, stubs) && packets > 0;
    };
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(fn_bWaitFor([&] { return holdsPackets(*viewers[i]); }, 90000))
            << "viewer " << i << " got no packets: " << viewers[i]->errors();
    }
    std::vector<std::unique_ptr<le::FfmpegPlayer>> players;
    for (int i = 0; i < 3; ++i) {
        players.push_back(std::make_unique<le::FfmpegPlayer>());
        ASSERT_TRUE(
            players.back()->start(viewers[i]->port(), PLAYED_SECONDS, PLAYER_LIMIT_S, error))
            << error;
    }
    GreedyPeer greedy(source.port(), id);
    for (int round = 0; round < 20; ++round) {
        greedy.ask(0, 4096);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    viewers[3]->killNow();
    le::LiveViewNode late;
    ASSERT_TRUE(late.start(LARKSPUR_NODE, hex, tracker.port(), error)) << error;
    ASSERT_TRUE(fn_bWaitFor([&] { return holdsPackets(late); }, 90000))
        << "the late viewer got no packets: " << late.errors();
    le::FfmpegPlayer latePlayer;
    ASSERT_TRUE(latePlayer.start(late.port(), LATE_PLAYED_SECONDS, PLAYER_LIMIT_S, error)) << error;

    for (int i = 0; i < 3; ++i)
        expectPlayed(*players[i], PLAYED_SECONDS, "viewer " + std::to_string(i));
    expectPlayed(latePlayer, LATE_PLAYED_SECONDS, "late viewer");
    for (int i = 0; i < 3; ++i) {
        uint64_t packets = 0, stubs = 0;
        ASSERT_TRUE(viewers[i]->continuityCounts(packets, stubs)) << viewers[i]->errors();
        ASSERT_GT(packets + stubs, 0u);
        const double continuity =
            static_cast<double>(packets) / static_cast<double>(packets + stubs);
        std::printf("viewer %d: %llu packets, %llu stubs, continuity %.3f\n", i,
                    static_cast<unsigned long long>(packets),
                    static_cast<unsigned long long>(stubs), continuity);
        EXPECT_GE(continuity, CONTINUITY_MIN) << "viewer " << i;
        EXPECT_EQ(viewers[i]->stop(), 0) << viewers[i]->errors();
    }
    EXPECT_EQ(late.stop(), 0);
    EXPECT_EQ(source.stop(), 0) << source.errors();
}
