// The program server on its own loop and storage thread, with an SQLite store in a
// temporary folder, against hand-written clients on loopback sockets: whole
// contacts, hostile replies and frames, and the server's bounds.
#include "CProgServer.h"
#include "CStoreWorker.h"
#include "ClientFrames.h"
#include "NetTestSupport.h"
#include "RawProgClient.h"
#include "ServerLimits.h"
#include "StoreLocation.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {
// Each test calls start itself so it can pass its own limits; TearDown stops only what start
// began.
class ProgServer : public ::testing::Test {
protected:
    // Listening on port 0 lets the system pick a free port, read back through port(); the server's
    // loop runs on its own thread while the test drives the clients.
    void start(const ProgServerLimits& limits = {}) {
        ASSERT_FALSE(m_dir.fn_sPath().empty());
        // The database file lives in the test's temporary folder, so every test starts from an
        // empty store.
        m_sUrl = "sqlite:" + m_dir.fn_sFile("server.sqlite");
        auto store = fn_pOpenServerStore(m_sUrl, "");
        ASSERT_NE(store, nullptr);
        m_pWorker = std::make_unique<CStoreWorker>(std::move(store), 1000, 1 << 30);
        m_pServer = std::make_unique<CProgServer>(*m_pWorker, limits);
        ASSERT_TRUE(m_pServer->fn_bListen("127.0.0.1", 0));
        m_thLoop = std::thread([this] { m_pServer->fn_vRun(); });
        // A second connection to the same file, used only to read back what the server stored.
        m_pCheck = fn_pOpenServerStore(m_sUrl, "");
        ASSERT_NE(m_pCheck, nullptr);
    }
    void TearDown() override {
        if (m_pServer) {
            // The loop is stopped and its thread joined before draining, so no new writes reach
            // the worker after the drain.
            m_pServer->fn_vStop();
            m_thLoop.join();
            m_pWorker->fn_vDrain();
        }
        // Reset in the reverse of the order start built them.
        m_pServer.reset();
        m_pWorker.reset();
    }
    uint16_t port() const { return m_pServer->fn_usPort(); }
    std::optional<std::string> storedTorrent(const ProgramId& id) {
        // Writes wait on the worker's thread; draining first makes them visible to the check
        // connection.
        m_pWorker->fn_vDrain();
        std::optional<std::string> torrent;
        // A program without a stored torrent leaves the optional empty.
        EXPECT_EQ(m_pCheck->fn_eLoadTorrent(id, torrent), DbResult::OK);
        return torrent;
    }
    // Runs a contact offering `offered` up to the torrent request, which must ask for it.
    void openWithRequest(st::RawProgClient& client, const ProgramRecord& offered) {
        ASSERT_TRUE(client.connected());
        client.send(st::openingFrames({{CHANGE_RESTART, {}}, {CHANGE_ADDED, offered}}, ""));
        pt::ProgFrame frame;
        ASSERT_TRUE(client.readFrame(frame));
        ASSERT_EQ(frame.type, PROG_MSG_TORRENT_REQUEST);
        // A request for one id: a 4-byte big-endian count of 1, then the 20 id bytes.
        ASSERT_EQ(frame.payload,
                  pt::u32be(1) + std::string(reinterpret_cast<const char*>(offered.aId), 20));
    }
    void expectClose(st::RawProgClient& client) {
        pt::ProgFrame frame;
        ASSERT_TRUE(client.readFrame(frame));
        EXPECT_EQ(frame.type, PROG_MSG_CLOSE);
        EXPECT_TRUE(client.waitClosed());
    }

    CTestTempDir m_dir;
    std::string m_sUrl;
    std::unique_ptr<CStoreWorker> m_pWorker;
    std::unique_ptr<CProgServer> m_pServer;
    std::unique_ptr<CServerStore> m_pCheck;
    std::thread m_thLoop;
};
} // namespace

TEST_F(ProgServer, AWholeContactStoresTheProgramsTheReportAndTheTorrent) {
    start();
    const st::TestTorrent torrent = st::makeTestTorrent("Film");
    // The program's id is the torrent's info hash, so the reply below can be matched against it.
    const ProgramRecord film = st::programRecord("Film", torrent.aHash, PROGRAM_KIND_VOD);
    st::RawProgClient client(port());
    ASSERT_TRUE(client.connected());
    // The report text here becomes the single usage record checked further down.
    client.send(st::openingFrames({{CHANGE_RESTART, {}}, {CHANGE_ADDED, film}},
                                  "<vod_stop>\n<time>2024.01.01.00.00.00</time>\n</vod_stop>\n"));
    pt::ProgFrame frame;
    ASSERT_TRUE(client.readFrame(frame));
    ASSERT_EQ(frame.type, PROG_MSG_TORRENT_REQUEST);
    // The reply and the end frame go in one send; the end frame is what lets the server send the
    // close request.
    client.send(st::torrentReplyFrame(torrent.aHash, torrent.sBytes) + st::torrentEndFrame());
    expectClose(client);

    EXPECT_EQ(storedTorrent(torrent.aHash), torrent.sBytes);
    std::vector<CatalogEntry> catalog;
    ASSERT_EQ(m_pCheck->fn_eLoadCatalog(0, catalog), DbResult::OK);
    ASSERT_EQ(catalog.size(), 1u);
    EXPECT_EQ(catalog[0].sName, "Film");
    std::vector<StoredUsageRecord> records;
    ASSERT_EQ(m_pCheck->fn_eReadUsageRecords(0, 10, records), DbResult::OK);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].cRecord.sKind, "vod_stop");
    // The address is the socket's, while port 7001 does not match the socket and comes from the
    // opening frames.
    EXPECT_EQ(records[0].cClient.sAddress, "127.0.0.1");
    EXPECT_EQ(records[0].cClient.usPort, 7001);

    // The next contact is not asked again.
    {
        // The server already holds the torrent, so this contact, offering nothing, gets the close
        // request at once.
        st::RawProgClient again(port());
        again.send(st::openingFrames({}, ""));
        expectClose(again);
    }
    // The server waits for each client to close after the close request.
    EXPECT_TRUE(fn_bWaitFor([&] { return m_pServer->fn_nOpenContacts() == 1; }));
    client.close();
    EXPECT_TRUE(fn_bWaitFor([&] { return m_pServer->fn_nOpenContacts() == 0; }));
}

TEST_F(ProgServer, TorrentRepliesThatAreNoTorrentOrOfAnotherHashAreRefused) {
    start();
    const st::TestTorrent real = st::makeTestTorrent("Real");
    const st::TestTorrent other = st::makeTestTorrent("Other");
    const struct {
        const char* what;
        std::string reply;
    } cases[] = {
        {"not bencoded", "this is no torrent"},
        {"bencoded but no torrent", "d3:foo3:bare"},
        {"a torrent of another hash", other.sBytes},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        // The id stays the real hash in every case; as no case stores a torrent, the server asks
        // for it again each time, and the case name doubles as the program name.
        const ProgramRecord offered = st::programRecord(c.what, real.aHash, PROGRAM_KIND_VOD);
        st::RawProgClient client(port());
        openWithRequest(client, offered);
        // A bad reply does not break the contact: the server still sends the close request and
        // simply stores nothing.
        client.send(st::torrentReplyFrame(real.aHash, c.reply) + st::torrentEndFrame());
        expectClose(client);
        EXPECT_FALSE(storedTorrent(real.aHash).has_value()) << c.what;
    }
    // The other torrent's bytes are not stored under their own hash either.
    EXPECT_FALSE(storedTorrent(other.aHash).has_value());
}

TEST_F(ProgServer, BrokenFramesEndTheContactAtOnce) {
    start();
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"length 0", st::handshakeFrame() + pt::u32be(0)},
        {"beyond 32 MiB", st::handshakeFrame() + pt::u32be(32 * 1024 * 1024 + 1) + "\x68"},
        {"no handshake", st::localAddressFrame("1.2.3.4", 1)},
    };
    // Each bad stream must make the server close the connection within 5 s.
    for (const auto& c : cases) {
        st::RawProgClient client(port());
        ASSERT_TRUE(client.connected());
        client.send(c.bytes);
        EXPECT_TRUE(client.waitClosed(5000)) << c.what;
    }
    // None of the broken contacts stays counted.
    EXPECT_TRUE(fn_bWaitFor([&] { return m_pServer->fn_nOpenContacts() == 0; }));
}

TEST_F(ProgServer, AContactThatNeverEndsIsClosedAtTheLimit) {
    ProgServerLimits limits;
    limits.nContactLimitMs = 300;
    start(limits);
    st::RawProgClient client(port());
    ASSERT_TRUE(client.connected());
    const auto began = std::chrono::steady_clock::now();
    // A handshake alone keeps the contact open but never lets it finish, so only the time limit
    // can close it.
    client.send(st::handshakeFrame());
    EXPECT_TRUE(client.waitClosed(5000));
    // The check uses 250 ms, below the 300 ms limit, so only a close that came clearly early fails
    // it.
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(250));
}

TEST_F(ProgServer, OneAddressCannotTakeEveryConnection) {
    ProgServerLimits limits;
    limits.nPerAddress = 2;
    start(limits);
    st::RawProgClient first(port());
    st::RawProgClient second(port());
    // Waiting until both are counted makes sure the third connection meets two open contacts from
    // the loopback address.
    ASSERT_TRUE(fn_bWaitFor([&] { return m_pServer->fn_nOpenContacts() == 2; }));
    st::RawProgClient third(port());
    ASSERT_TRUE(third.connected());
    // The connection is accepted and then closed, because its address already holds nPerAddress
    // contacts.
    EXPECT_TRUE(third.waitClosed(5000));
    // Another address still gets in, and the open contacts still work.
    st::RawProgClient elsewhere(port(), "127.0.0.2");
    ASSERT_TRUE(elsewhere.connected());
    elsewhere.send(st::openingFrames({}, ""));
    expectClose(elsewhere);
    // The first contact, idle until now, still completes normally.
    first.send(st::openingFrames({}, ""));
    expectClose(first);
}

TEST_F(ProgServer, BufferedBytesOfAllContactsAreBounded) {
    ProgServerLimits limits;
    limits.nReceiveBudget = 256 * 1024;
    start(limits);
    st::RawProgClient client(port());
    ASSERT_TRUE(client.connected());
    // A report frame of 1 MiB, of which 512 KiB arrive.
    client.send(st::handshakeFrame() + st::localAddressFrame("1.2.3.4", 1) +
                pt::u32be(1024 * 1024) + "\x68" + std::string(512 * 1024, 'r'));
    EXPECT_TRUE(client.waitClosed(5000));
}

TEST_F(ProgServer, ReportFieldsBeyondTheirBoundAreCutWhenStored) {
    start();
    st::RawProgClient client(port());
    ASSERT_TRUE(client.connected());
    // A 500-character time and a 5000-character position value, both beyond their bounds.
    const std::string text = "<vod_seek>\n<time>" + std::string(500, '1') + "</time>\n<position>" +
                             std::string(5000, '9') + "</position>\n</vod_seek>\n";
    client.send(st::openingFrames({}, text));
    expectClose(client);
    m_pWorker->fn_vDrain();
    std::vector<StoredUsageRecord> records;
    ASSERT_EQ(m_pCheck->fn_eReadUsageRecords(0, 10, records), DbResult::OK);
    ASSERT_EQ(records.size(), 1u);
    // Over-long values are cut to their bound, not refused: the stored time holds the first
    // USAGE_TIME_MAX characters.
    EXPECT_EQ(records[0].cRecord.sTime, std::string(USAGE_TIME_MAX, '1'));
    // Fields are stored as name=value lines, each ended by a newline.
    EXPECT_EQ(records[0].cRecord.sFields,
              "position=" + std::string(USAGE_FIELD_VALUE_MAX, '9') + "\n");
}
