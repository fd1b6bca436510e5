// scripts/serve: opentracker and larkspur-server together, the tracker's whitelist
// following the programs the server learns, both stopped by one SIGTERM.
#include "ClientFrames.h"
#include "InfoHash.h"
#include "LoopbackSockets.h"
#include "NetTestSupport.h"
#include "ProgTestSupport.h"
#include "RawProgClient.h"
#include "ServerProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <unistd.h>

namespace {
// Lets the system pick a free loopback port, then closes the socket so the tracker can bind that
// port.
uint16_t freePort() {
    uint16_t port = 0;
    const int fd = fn_nListenLoopback(port);
    close(fd);
    return port;
}

// The tracker's answer to an announce of `id`, or empty when it does not answer.
std::string announce(uint16_t port, const ProgramId& id) {
    std::string hash;
    // Percent-encodes each of the 20 id bytes as two uppercase hex digits; a byte 0x4A becomes
    // %4A.
    for (uint8_t byte : id) {
        static constexpr char DIGITS[] = "0123456789ABCDEF";
        hash += '%';
        hash += DIGITS[byte >> 4];
        hash += DIGITS[byte & 0x0F];
    }
    httplib::Client tracker("127.0.0.1", port);
    const auto answer = tracker.Get(("/announce?info_hash=" + hash +
                                     "&peer_id=-TARN01-000000000001&port=6881&uploaded=0"
                                     "&downloaded=0&left=0&compact=1")
                                        .c_str());
    // A failed request, as when nothing listens on the port, gives an empty string.
    return answer ? answer->body : "";
}
} // namespace

TEST(ServeScript, TheTrackerFollowsTheProgramsTheServerLearns) {
    // A missing tracker fails the test instead of skipping it.
    if (system("command -v opentracker >/dev/null 2>&1") != 0)
        FAIL() << "opentracker is not installed (scripts/deps installs it)";
    CTestTempDir dir;
    const uint16_t trackerPort = freePort();
    st::ServerProcess deployment;
    std::string error;
    // Both server ports are 0 so the server picks them; the tracker port is fixed because the test
    // announces to it directly.
    ASSERT_TRUE(
        deployment.startCommand({"/bin/bash", SERVE_SCRIPT, "--server", LARKSPUR_SERVER, "--home",
                                 dir.fn_sFile("home"), "--address", "127.0.0.1", "--http-port", "0",
                                 "--prog-port", "0", "--tracker-port", std::to_string(trackerPort)},
                                dir.fn_sFile("serve.log"), error))
        << error;
    const ProgramRecord channel = st::programRecord("Channel", 0x42, PROGRAM_KIND_LIVE);
    ProgramId id;
    std::copy(std::begin(channel.aId), std::end(channel.aId), id.begin());
    std::string answer;
    // Any answer means the tracker is up; before the server learns the channel, that answer
    // carries a failure reason.
    ASSERT_TRUE(fn_bWaitFor([&] { return !(answer = announce(trackerPort, id)).empty(); }))
        << deployment.log();
    EXPECT_NE(answer.find("failure reason"), std::string::npos) << answer;

    st::RawProgClient client(deployment.progPort());
    // Marking the live channel is what the server learns; announces for its id then get a normal
    // answer with an interval.
    client.send(st::openingFrames({{CHANGE_LIVE_MARKED, channel}}, ""));
    pt::ProgFrame close;
    ASSERT_TRUE(client.readFrame(close));
    EXPECT_EQ(close.type, PROG_MSG_CLOSE);
    EXPECT_TRUE(fn_bWaitFor(
        [&] {
            answer = announce(trackerPort, id);
            return answer.find("interval") != std::string::npos;
        },
        20000))
        << answer << deployment.log();

    // One stop must end the deployment with status 0, after which the tracker no longer answers
    // either.
    EXPECT_EQ(deployment.stop(), 0) << deployment.log();
    EXPECT_TRUE(fn_bWaitFor([&] { return announce(trackerPort, id).empty(); }));
}
