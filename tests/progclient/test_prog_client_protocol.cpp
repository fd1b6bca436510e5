// The program client as start-up runs it: module variables from the registry, both
// engines running, its local address from the listener, a scripted program server
// and the scripted web server on loopback.
#include "CListener.h"
#include "CModuleVarRegistry.h"
#include "CProgClientProtocol.h"
#include "NetTestSupport.h"
#include "ProgTestSupport.h"
#include "UsageRecords.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>

namespace {
ProgramRecord film() {
    ProgramRecord record;
    fn_vSetProgramName(record, "Film");
    std::memset(record.aId, 0x5a, sizeof(record.aId));
    record.nKind = PROGRAM_KIND_VOD;
    return record;
}

class ProgClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.fn_sPath().empty());
        std::filesystem::create_directories(m_dir.fn_sFile("www"));
        std::string error;
        ASSERT_TRUE(m_web.start(m_dir.fn_sFile("www"), error)) << error;
        ASSERT_TRUE(m_server.listen());
        set("PROGCLIENT:g_sPROGSERVER_ADDR", "127.0.0.1");
        set("PROGCLIENT:g_usPROGSERVER_PORT", std::to_string(m_server.port()));
        set("PROGCLIENT:g_sPOPULAR_PROG_URL", m_web.url("/list.html"));
        uint16_t port = 0;
        fn_vClose(fn_nListenLoopback(port));
        m_listener.fn_vSetLocalAddress("127.0.0.1");
        ASSERT_TRUE(m_listener.fn_bOpen(port));
    }
    void TearDown() override { m_client.fn_vDelete(); }
    // Every test sets the keys it depends on.
    void set(const std::string& key, const std::string& value) {
        ASSERT_TRUE(CModuleVarRegistry::fn_pGet()->fn_bSetVar(key, value));
    }
    pt::ProgFrame frame() {
        pt::ProgFrame next;
        EXPECT_TRUE(m_server.readFrame(next));
        return next;
    }
    // Takes a contact on `server` and reads its four messages; the report's text.
    std::string takeContact(pt::ScriptedProgServer& server) {
        EXPECT_TRUE(server.accept());
        pt::ProgFrame next;
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(server.readFrame(next));
        EXPECT_TRUE(server.readFrame(next));
        EXPECT_EQ(next.type, 104);
        return next.payload.size() >= 4 ? next.payload.substr(4) : std::string();
    }
    // Started, with the listener's address, and a first contact that delivered
    // `first` and was closed by the server.
    void startAndDeliver(const std::string& first) {
        m_client.fn_vCreate();
        m_listener.fn_vRegisterProtocol(&m_client);
        m_client.WriteUsageRecord(first);
        ASSERT_TRUE(m_client.fn_bStart());
        EXPECT_EQ(takeContact(m_server), first);
        m_server.send(pt::progFrameBytes(204, ""));
        ASSERT_TRUE(m_server.waitClosed());
        m_server.closeClient();
    }
    std::future<FinalContact> finalContact(std::chrono::milliseconds limit) {
        return std::async(std::launch::async,
                          [this, limit] { return m_client.fn_eFinalContact(limit); });
    }

    CTestTempDir m_dir;
    pt::WebTestServer m_web;
    pt::ScriptedProgServer m_server;
    pt::ScopedClock m_clock;
    CListener m_listener;
    CProgClientProtocol m_client;
};
} // namespace

TEST_F(ProgClient, BeforeItIsCreatedNothingIsKept) {
    std::vector<ListedProgram> all;
    EXPECT_EQ(m_client.GetAllPrograms(all), 0);
    EXPECT_FALSE(m_client.MarkProgram(film()));
    EXPECT_FALSE(
        m_client.FetchProgramTorrent(film(), m_dir.fn_sFile("x.torrent"), m_web.url("/x")));
    EXPECT_FALSE(m_client.fn_bStart());
    EXPECT_EQ(m_client.fn_eFinalContact(std::chrono::milliseconds(100)),
              FinalContact::NotContacting);
}

TEST_F(ProgClient, ContactsTheServerWithTheListenersAddressAndAnswersIt) {
    const std::string torrent = "d4:infod6:lengthi1e4:name1:a12:piece lengthi1e6:pieces0:ee";
    fn_vWriteFile(m_dir.fn_sFile("film.torrent"), torrent);
    m_client.fn_vCreate();
    m_listener.fn_vRegisterProtocol(&m_client);
    m_client.AddProgram(film(), m_dir.fn_sFile("film.torrent"));
    const std::string started = fn_sClientStartRecord(fn_tLocalUsageTime());
    m_client.WriteUsageRecord(started);
    ASSERT_TRUE(m_client.fn_bStart());

    ASSERT_TRUE(m_server.accept());
    EXPECT_EQ(frame().payload, "TARN_PROG_HANDSHAKE");
    EXPECT_EQ(frame().payload, pt::u32be(9) + "127.0.0.1" + pt::u16be(m_listener.fn_usPort()));
    pt::ProgFrame changes = frame();
    EXPECT_EQ(changes.type, 105);
    EXPECT_EQ(changes.payload, pt::u32be(2) + std::string(1, '\0') + std::string(1, '\1') +
                                   pt::u32be(4) + "Film" + std::string(20, '\x5a') + pt::u32be(1));
    EXPECT_EQ(frame().payload, pt::u32be(static_cast<uint32_t>(started.size())) + started);

    std::string request = pt::u32be(1) + std::string(20, '\x5a');
    m_server.send(pt::progFrameBytes(202, request));
    pt::ProgFrame reply = frame();
    EXPECT_EQ(reply.type, 103);
    EXPECT_EQ(reply.payload, std::string(20, '\x5a') + torrent);
    EXPECT_EQ(frame().type, 111);
    m_server.send(pt::progFrameBytes(204, ""));
    EXPECT_TRUE(m_server.waitClosed());

    // A new server address reaches the next contact through the module variables.
    pt::ScriptedProgServer other;
    ASSERT_TRUE(other.listen());
    set("PROGCLIENT:g_usPROGSERVER_PORT", std::to_string(other.port()));
    m_client.MarkProgram(film());
    m_clock.advanceMillis(g_nDEF_PEER_CONTACT_PERIOD + 1000);
    ASSERT_TRUE(other.accept());
    pt::ProgFrame next;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(other.readFrame(next));
    EXPECT_EQ(next.payload, pt::u32be(1) + std::string(1, '\2') + pt::u32be(4) + "Film" +
                                std::string(20, '\x5a') + pt::u32be(1));
}

TEST_F(ProgClient, KeepsTheProgramListOfThePage) {
    std::string page = fn_sReadFile(PROGCLIENT_TEST_DATA "/program_list.html");
    fn_vWriteFile(m_dir.fn_sFile("www/list.html"), page);
    m_client.fn_vCreate();
    ASSERT_TRUE(m_client.fn_bStart());
    std::vector<ListedProgram> all;
    ASSERT_TRUE(fn_bWaitFor([&] { return m_client.GetAllPrograms(all) == 6; }));
    std::vector<ProgramCategory> vod;
    std::vector<ProgramCategory> live;
    EXPECT_EQ(m_client.GetProgramLists(vod, live), 6);
    std::string text;
    EXPECT_EQ(m_client.GetYourIp(text), 0);
    EXPECT_EQ(text, "203.0.113.7");
    EXPECT_EQ(m_client.GetYourMask(text), 0);
    EXPECT_EQ(text, "255.255.0.0");
    ProgramRecord channel = live[0].vPrograms[0].cRecord;
    EXPECT_FALSE(m_client.FetchProgramTorrent(channel, m_dir.fn_sFile("x.torrent"), ""));
    fn_vWriteFile(m_dir.fn_sFile("www/given.torrent"), "d8:announce0:e");
    EXPECT_TRUE(m_client.FetchProgramTorrent(film(), m_dir.fn_sFile("given.torrent"),
                                             m_web.url("/given.torrent")));
    EXPECT_EQ(fn_sReadFile(m_dir.fn_sFile("given.torrent")), "d8:announce0:e");
}

// Waiting longer than any final contact's limit in these tests: a result not in by
// then means the final contact hung.
constexpr auto RESULT_WAIT = std::chrono::seconds(10);

TEST_F(ProgClient, TheFinalContactWaitsForAnOpenContactThenDeliversWhatCameAfterIt) {
    m_client.fn_vCreate();
    m_listener.fn_vRegisterProtocol(&m_client);
    const std::string started = fn_sClientStartRecord(fn_tLocalUsageTime());
    m_client.WriteUsageRecord(started);
    ASSERT_TRUE(m_client.fn_bStart());
    EXPECT_EQ(takeContact(m_server), started);

    // Written while the periodic contact is still open: it took its report already.
    const std::string stopped = fn_sVodStopRecord(fn_tLocalUsageTime());
    m_client.WriteUsageRecord(stopped);
    std::future<FinalContact> result = finalContact(std::chrono::seconds(5));
    m_server.send(pt::progFrameBytes(204, ""));
    ASSERT_TRUE(m_server.waitClosed());
    m_server.closeClient();

    EXPECT_EQ(takeContact(m_server), stopped);
    m_server.send(pt::progFrameBytes(204, ""));
    ASSERT_EQ(result.wait_for(RESULT_WAIT), std::future_status::ready);
    EXPECT_EQ(result.get(), FinalContact::Delivered);
    // Nothing is left: no further contact is made.
    EXPECT_EQ(m_client.fn_eFinalContact(std::chrono::seconds(1)), FinalContact::NothingPending);
}

TEST_F(ProgClient, AFinalContactToAServerThatIsDownEndsAtOnceAndKeepsTheRecords) {
    ASSERT_NO_FATAL_FAILURE(startAndDeliver(fn_sClientStartRecord(fn_tLocalUsageTime())));
    m_server.closeListener();
    const std::string stopped = fn_sVodStopRecord(fn_tLocalUsageTime());
    m_client.WriteUsageRecord(stopped);
    // The refused connect ends the contact long before this limit.
    std::future<FinalContact> result = finalContact(std::chrono::seconds(30));
    ASSERT_EQ(result.wait_for(RESULT_WAIT), std::future_status::ready);
    EXPECT_EQ(result.get(), FinalContact::Undelivered);

    // The next contact, to a server that is up again, still carries the record.
    pt::ScriptedProgServer other;
    ASSERT_TRUE(other.listen());
    set("PROGCLIENT:g_usPROGSERVER_PORT", std::to_string(other.port()));
    m_clock.advanceMillis(g_nDEF_PEER_CONTACT_PERIOD + 1000);
    EXPECT_EQ(takeContact(other), stopped);
}

TEST_F(ProgClient, AFinalContactToAServerThatNeverAnswersEndsAtItsLimitAndKeepsTheRecords) {
    ASSERT_NO_FATAL_FAILURE(startAndDeliver(fn_sClientStartRecord(fn_tLocalUsageTime())));
    const std::string stopped = fn_sVodStopRecord(fn_tLocalUsageTime());
    m_client.WriteUsageRecord(stopped);
    std::future<FinalContact> result = finalContact(std::chrono::milliseconds(300));
    // The server takes the contact and reads it, but never closes it.
    EXPECT_EQ(takeContact(m_server), stopped);
    ASSERT_EQ(result.wait_for(RESULT_WAIT), std::future_status::ready);
    EXPECT_EQ(result.get(), FinalContact::TimedOut);

    // Dropped with a reset, the contact gives its records back: another final
    // contact waits for that contact's end and then delivers them.
    m_server.resetClient();
    result = finalContact(std::chrono::seconds(5));
    EXPECT_EQ(takeContact(m_server), stopped);
    m_server.send(pt::progFrameBytes(204, ""));
    ASSERT_EQ(result.wait_for(RESULT_WAIT), std::future_status::ready);
    EXPECT_EQ(result.get(), FinalContact::Delivered);
}
