// The portal's front end on loopback with the hot routes of a fixed advertisement
// and a hand-over that answers "HANDED <bytes>" with the input it was given: keep-
// alive, pipelining in order, hand-over after earlier answers, refusals, bounds, and
// clients that stall or do not read. Then the real server: hot and handed-over
// requests mixed on one connection.
#include "CPortalFrontEnd.h"
#include "RawProgClient.h"
#include "ServerProcess.h"
#include "ServerSettings.h"
#include "TestTempDir.h"
#include "TestWait.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {
// AD_GET is a bodiless HTTP/1.1 read of the advertisement carrying Host, so the hot routes answer
// it from memory with keep-alive. LIST_GET names a page the hot routes do not answer, so the front
// end hands it over.
const std::string AD_GET = "GET /ad/text_ad.txt HTTP/1.1\r\nHost: h\r\n\r\n";
const std::string AD_HEAD = "HEAD /ad/text_ad.txt HTTP/1.1\r\nHost: h\r\n\r\n";
const std::string LIST_GET = "GET /program_list_4_client.php HTTP/1.1\r\nHost: h\r\n\r\n";

class PortalFrontEnd : public testing::Test {
protected:
    // The front end gets two callbacks. Hot requests go to fn_eRouteHotRequest with this fixture's
    // own answers, so expected bytes can be taken from m_cAnswers. Handed-over input is answered
    // with "HANDED " and its byte count, then stored under m_mxHanded because the test thread
    // reads it through handed().
    void start(const FrontEndLimits& limits = {}) {
        m_pFrontEnd = std::make_unique<CPortalFrontEnd>(
            [this](const HttpRequestHead& head, std::string& output) {
                return fn_eRouteHotRequest(m_cAnswers, head, output);
            },
            [this](CFdHolder socket, std::string input) {
                const std::string answer = "HANDED " + std::to_string(input.size()) + "\r\n";
                (void)!send(socket.fn_nGet(), answer.data(), answer.size(), MSG_NOSIGNAL);
                std::lock_guard<std::mutex> lock(m_mxHanded);
                m_vHanded.push_back(std::move(input));
            },
            limits);
        std::string error;
        // Port 0 lets the system choose a free port, which port() reads back for the clients.
        ASSERT_TRUE(m_pFrontEnd->fn_bListen("127.0.0.1", 0, error)) << error;
        // fn_vRun runs on its own thread. The wait that follows keeps clients from connecting
        // before the front end reports itself running.
        m_thRun = std::jthread([this] { m_pFrontEnd->fn_vRun(); });
        ASSERT_TRUE(fn_bWaitFor([this] { return m_pFrontEnd->fn_bRunning(); }, 10000));
    }
    // Stop comes before join because join waits for fn_vRun to return. m_pFrontEnd is null when
    // start was never reached.
    void TearDown() override {
        if (m_pFrontEnd)
            m_pFrontEnd->fn_vStop();
        if (m_thRun.joinable())
            m_thRun.join();
    }
    uint16_t port() const { return m_pFrontEnd->fn_usPort(); }
    // Returns a copy taken under the lock, so callers compare it without holding the mutex.
    std::vector<std::string> handed() {
        std::lock_guard<std::mutex> lock(m_mxHanded);
        return m_vHanded;
    }

    // The same answers object feeds the routing callback and the tests' expectations, so both
    // agree byte for byte.
    const HotAnswers m_cAnswers = fn_cBuildHotAnswers("ad text");
    std::unique_ptr<CPortalFrontEnd> m_pFrontEnd;
    std::jthread m_thRun;
    std::mutex m_mxHanded;
    std::vector<std::string> m_vHanded;
};
} // namespace

TEST_F(PortalFrontEnd, KeepAliveAnswersRequestAfterRequestOnOneConnection) {
    start();
    st::RawProgClient client(port());
    for (int i = 0; i < 3; ++i) {
        client.send(AD_GET);
        std::string answer;
        ASSERT_TRUE(client.readBytes(m_cAnswers.sGetKeepAlive.size(), answer)) << i;
        EXPECT_EQ(answer, m_cAnswers.sGetKeepAlive);
    }
    // Still open after three answers shows keep-alive, and the front end counts exactly this one
    // connection.
    EXPECT_FALSE(client.waitClosed(200));
    EXPECT_EQ(m_pFrontEnd->fn_nOpenConnections(), 1u);
}

TEST_F(PortalFrontEnd, PipelinedRequestsAreAnsweredInOrder) {
    start();
    st::RawProgClient client(port());
    // Four requests go out in one send, and their answers must come back concatenated in request
    // order.
    client.send(AD_GET + AD_HEAD + AD_GET + AD_HEAD);
    const std::string expected = m_cAnswers.sGetKeepAlive + m_cAnswers.sHeadKeepAlive +
                                 m_cAnswers.sGetKeepAlive + m_cAnswers.sHeadKeepAlive;
    std::string answers;
    ASSERT_TRUE(client.readBytes(expected.size(), answers));
    EXPECT_EQ(answers, expected);
}

TEST_F(PortalFrontEnd, AnOtherRequestIsHandedOverWithWhatFollowsAfterEarlierAnswers) {
    start();
    st::RawProgClient client(port());
    client.send(AD_GET + LIST_GET + AD_GET);
    std::string answers;
    // The first AD_GET is answered and consumed. The hand-over receives the unanswered LIST_GET
    // plus everything after it: 52 + 41 = 93 bytes, so the client reads "HANDED 93\r\n".
    const std::string expected = m_cAnswers.sGetKeepAlive + "HANDED " +
                                 std::to_string(LIST_GET.size() + AD_GET.size()) + "\r\n";
    ASSERT_TRUE(client.readBytes(expected.size(), answers));
    EXPECT_EQ(answers, expected);
    // After the hand-over the test expects the connection to close and the front end to stop
    // counting it.
    ASSERT_TRUE(client.waitClosed(5000));
    ASSERT_EQ(handed(), std::vector<std::string>{LIST_GET + AD_GET});
    EXPECT_TRUE(fn_bWaitFor([this] { return m_pFrontEnd->fn_nOpenConnections() == 0; }, 5000));
}

// Each case opens a fresh connection and expects exactly one answer and then a close. In the
// HTTP/1.0 case the trailing AD_GET stays unanswered, because the connection closes after the
// first answer.
TEST_F(PortalFrontEnd, RefusedOrLastRequestsAreAnsweredAndClosed) {
    start();
    struct Case {
        const char* name;
        std::string input;
        std::string answer;
    };
    const Case cases[] = {
        {"malformed head", "GET / HTTP/1.1\r\n\r\n", std::string(ANSWER_BAD_REQUEST)},
        {"line ends without CR", "GET /ad/text_ad.txt HTTP/1.1\n", std::string(ANSWER_BAD_REQUEST)},
        {"answer before a malformed head", AD_GET + "BAD\r\n\r\n",
         m_cAnswers.sGetKeepAlive + std::string(ANSWER_BAD_REQUEST)},
        {"oversized head", "GET /" + std::string(9000, 'a'), std::string(ANSWER_HEAD_TOO_LARGE)},
        {"1.0 without keep-alive", "GET /ad/text_ad.txt HTTP/1.0\r\n\r\n" + AD_GET,
         m_cAnswers.sGetClose},
        {"asked to close", "GET /ad/text_ad.txt HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n",
         m_cAnswers.sGetClose},
    };
    for (const Case& c : cases) {
        st::RawProgClient client(port());
        client.send(c.input);
        std::string answer;
        EXPECT_TRUE(client.readBytes(c.answer.size(), answer)) << c.name;
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_TRUE(client.waitClosed(5000)) << c.name;
        // Nothing may follow the answer before the close.
        EXPECT_EQ(client.takeReceived(), "") << c.name;
    }
    // No refused or closing case may reach the hand-over.
    EXPECT_TRUE(handed().empty());
}

// Host plus 70 X- fields makes 71 fields in a head of few bytes, so the refusal comes from the
// field count, not the byte size.
TEST_F(PortalFrontEnd, ManyFieldsAreRefusedAsTooLarge) {
    start();
    std::string head = "GET / HTTP/1.1\r\nHost: h\r\n";
    for (int i = 0; i < 70; ++i)
        head += "X-" + std::to_string(i) + ": v\r\n";
    st::RawProgClient client(port());
    client.send(head + "\r\n");
    std::string answer;
    EXPECT_TRUE(client.readBytes(ANSWER_HEAD_TOO_LARGE.size(), answer));
    EXPECT_EQ(answer, ANSWER_HEAD_TOO_LARGE);
    EXPECT_TRUE(client.waitClosed(5000));
}

// The stalled client stops mid-field. The greedy client sends 20000 requests from another thread,
// because its send can block once the unread answers fill the buffers. Twenty fresh clients must
// each still be answered within 5 s.
TEST_F(PortalFrontEnd, StalledAndNonReadingClientsDoNotHoldOthersUp) {
    start();
    st::RawProgClient stalled(port());
    stalled.send("GET /ad/text_ad.txt HTTP/1.1\r\nHo");
    // Asks for far more answers than a socket buffer holds and reads none of them.
    st::RawProgClient greedy(port());
    std::string many;
    for (int i = 0; i < 20000; ++i)
        many += AD_GET;
    std::jthread sender([&] { greedy.send(many); });
    for (int i = 0; i < 20; ++i) {
        st::RawProgClient other(port());
        other.send(AD_GET);
        std::string answer;
        ASSERT_TRUE(other.readBytes(m_cAnswers.sGetKeepAlive.size(), answer, 5000)) << i;
        EXPECT_EQ(answer, m_cAnswers.sGetKeepAlive);
    }
    // The stalled one finishes its head and is answered; the greedy one gets every
    // answer, in order, once it reads.
    stalled.send("st: h\r\n\r\n");
    std::string answer;
    ASSERT_TRUE(stalled.readBytes(m_cAnswers.sGetKeepAlive.size(), answer, 5000));
    EXPECT_EQ(answer, m_cAnswers.sGetKeepAlive);
    std::string all;
    // Reads all 20000 answers with a 20 s timeout, then checks each fixed-size slot in turn.
    ASSERT_TRUE(greedy.readBytes(20000 * m_cAnswers.sGetKeepAlive.size(), all, 20000));
    for (size_t at = 0; at < all.size(); at += m_cAnswers.sGetKeepAlive.size())
        ASSERT_EQ(all.compare(at, m_cAnswers.sGetKeepAlive.size(), m_cAnswers.sGetKeepAlive), 0)
            << at;
}

// Three connections fill the bound of 3. Idle stays silent, trickling never finishes a head, and
// answered goes quiet after its answer.
TEST_F(PortalFrontEnd, IdleSlowAndSurplusConnectionsAreClosed) {
    FrontEndLimits limits;
    limits.nIdleMs = 1000;
    limits.nHeadMs = 1500;
    limits.nConnectionsMax = 3;
    start(limits);
    st::RawProgClient idle(port());
    st::RawProgClient trickling(port());
    st::RawProgClient answered(port());
    answered.send(AD_GET);
    std::string answer;
    ASSERT_TRUE(answered.readBytes(m_cAnswers.sGetKeepAlive.size(), answer));
    // A fourth connection is over the bound: closed at once, unanswered.
    st::RawProgClient surplus(port());
    surplus.send(AD_GET);
    EXPECT_TRUE(surplus.waitClosed(5000));
    EXPECT_EQ(surplus.takeReceived(), "");
    // One byte every 100 ms keeps the connection from idling but not its head from
    // running out of time.
    const std::string slow = AD_GET;
    bool closedEarly = false;
    // AD_GET is 41 bytes, so one byte per 100 ms needs about 4.1 s. That passes the 1500 ms head
    // limit, while each gap stays well under the 1000 ms idle limit.
    for (size_t i = 0; i < slow.size() && !closedEarly; ++i) {
        trickling.send(slow.substr(i, 1));
        closedEarly = trickling.waitClosed(100);
    }
    // The close may come during the trickle or shortly after it. Either way nothing may be
    // answered.
    EXPECT_TRUE(closedEarly || trickling.waitClosed(5000));
    EXPECT_EQ(trickling.takeReceived(), "");
    // Both clients that went quiet are closed by the idle limit, leaving no open connections.
    EXPECT_TRUE(idle.waitClosed(5000));
    EXPECT_TRUE(answered.waitClosed(5000));
    EXPECT_TRUE(fn_bWaitFor([this] { return m_pFrontEnd->fn_nOpenConnections() == 0; }, 5000));
}

// Runs the real server with a temporary home and system-chosen ports. The hot advertisement answer
// is built from DEFAULT_TEXT_AD.
TEST(PortalServer, HotAndHandedOverRequestsShareOneConnection) {
    CTestTempDir dir;
    st::ServerProcess server;
    std::string error;
    ASSERT_TRUE(
        server.start({"--home", dir.fn_sFile("home"), "--http", "127.0.0.1:0", "--prog-port", "0"},
                     dir.fn_sFile("server.log"), error))
        << error;
    const std::string hot = fn_cBuildHotAnswers(DEFAULT_TEXT_AD).sGetKeepAlive;
    st::RawProgClient client(server.httpPort());
    client.send(AD_GET);
    std::string first;
    ASSERT_TRUE(client.readBytes(hot.size(), first, 5000));
    EXPECT_EQ(first, hot);
    // The program list goes to the full handlers, and so do the requests after it on
    // that connection: the advertisement comes back the same.
    client.send(LIST_GET + AD_GET +
                "POST /ad/text_ad.txt HTTP/1.1\r\nHost: h\r\n"
                "Content-Length: 0\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(client.waitClosed(10000));
    const std::string rest = client.takeReceived();
    // "YOUR_IP" locates the program list answer. The 200 after it is the advertisement, and the
    // 405 after that answers the POST.
    EXPECT_NE(rest.find("YOUR_IP"), std::string::npos) << rest;
    const size_t adAt = rest.find("HTTP/1.1 200 OK", rest.find("YOUR_IP"));
    ASSERT_NE(adAt, std::string::npos) << rest;
    EXPECT_NE(rest.find("HTTP/1.1 405", adAt), std::string::npos) << rest;
    // The server must stop with exit status 0.
    EXPECT_EQ(server.stop(), 0);
}
