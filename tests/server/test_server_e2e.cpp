// larkspur-server as deployments run it, against the program client engine of the
// desktop client (CProgClientProtocol with both of its socket engines): the client's
// programs reach the server's list, the server asks for the torrent and hosts it,
// the usage records arrive in order, and the portal's pages serve the client. Once
// with SQLite, once with a PostgreSQL server the test starts.
#include "CModuleVarRegistry.h"
#include "CProgClientProtocol.h"
#include "CServerStore.h"
#include "CTorrentInfo.h"
#include "ClientFrames.h"
#include "InfoHash.h"
#include "NetTestSupport.h"
#include "PgTestServer.h"
#include "ProgTestSupport.h"
#include "ProgramPage.h"
#include "RawProgClient.h"
#include "ServerProcess.h"
#include "StoreLocation.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "UsageRecords.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {
// SQLite when no --db is given, or a fresh database on a PostgreSQL server started for the test.
enum class Backend { SQLITE, POSTGRESQL };

// Written into the client's contact period; advancing the clock by it plus 1000 ms brings on the
// client's next contact.
constexpr int CONTACT_PERIOD_MS = 120000;
constexpr int PAGE_PERIOD_MS = 30000;

// The lines of `larkspur-server list`, each split at its tabs.
std::vector<std::vector<std::string>> listLines(const std::string& output) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(output);
    // Each output line becomes one vector, split at tabs by getline; a trailing tab yields no
    // empty field, so "a\tb\t" gives two fields.
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string>& fields = lines.emplace_back();
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
    }
    return lines;
}

class ServerEndToEnd : public ::testing::TestWithParam<Backend> {
protected:
    // m_vArgs is kept so admin commands run the server binary on the same home folder and database
    // as the running server.
    void SetUp() override {
        ASSERT_FALSE(m_dir.fn_sPath().empty());
        // Port 0 for both listeners; the ports the server picked are read back from m_server.
        m_vArgs = {"--home", m_dir.fn_sFile("home"), "--http", "127.0.0.1:0", "--prog-port", "0"};
        // Only the PostgreSQL run passes --db; the SQLite run leaves m_sDatabase empty.
        if (GetParam() == Backend::POSTGRESQL) {
            std::string error;
            m_sDatabase = st::freshPgDatabase(error);
            ASSERT_FALSE(m_sDatabase.empty()) << error;
            m_vArgs.push_back("--db");
            m_vArgs.push_back(m_sDatabase);
        }
        std::string error;
        // The client variables are set after start because they need the prog and HTTP ports the
        // server picked.
        ASSERT_TRUE(m_server.start(m_vArgs, m_dir.fn_sFile("server.log"), error)) << error;
        set("PROGCLIENT:g_sPROGSERVER_ADDR", "127.0.0.1");
        set("PROGCLIENT:g_usPROGSERVER_PORT", std::to_string(m_server.progPort()));
        set("PROGCLIENT:g_nDEF_PEER_CONTACT_PERIOD", std::to_string(CONTACT_PERIOD_MS));
        set("PROGCLIENT:g_sPOPULAR_PROG_URL", portalUrl("/program_list_4_client.php"));
    }
    void TearDown() override {
        // The client is deleted before the server stops, and the server must then exit with status
        // 0.
        m_client.fn_vDelete();
        EXPECT_EQ(m_server.stop(), 0) << m_server.log();
    }
    void set(const std::string& key, const std::string& value) {
        // A key or value the registry rejects fails the test.
        ASSERT_TRUE(CModuleVarRegistry::fn_pGet()->fn_bSetVar(key, value));
    }
    std::string portalUrl(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_server.httpPort()) + path;
    }
    std::string get(const std::string& path) {
        httplib::Client web("127.0.0.1", m_server.httpPort());
        const auto result = web.Get(path.c_str());
        // Anything but a 200 reply gives an empty string, so refused requests compare equal to "".
        return result && result->status == 200 ? result->body : "";
    }
    // `larkspur-server ARGS COMMAND...` on the same database.
    std::string admin(const std::vector<std::string>& command, int& status) {
        std::vector<std::string> args = m_vArgs;
        args.insert(args.end(), command.begin(), command.end());
        // Runs a separate server process; status gets its exit status and its printed output is
        // returned.
        return st::runServer(args, status);
    }
    std::vector<std::vector<std::string>> list() {
        int status = 0;
        const std::string output = admin({"list"}, status);
        EXPECT_EQ(status, 0);
        return listLines(output);
    }
    std::unique_ptr<CServerStore> openStore() {
        // The same home folder goes along with m_sDatabase, which is empty in the SQLite run.
        return fn_pOpenServerStore(m_sDatabase, m_dir.fn_sFile("home"));
    }
    // Makes a torrent of a small media file with the torrent library.
    ProgramRecord publish(const std::string& name) {
        // 300 KiB where byte i is i * 31 + 7 cut to a char: byte 1 is 38, byte 9 is 286 − 256 =
        // 30.
        std::string media(300 * 1024, '\0');
        for (size_t i = 0; i < media.size(); ++i)
            media[i] = static_cast<char>(i * 31 + 7);
        fn_vWriteFile(m_dir.fn_sFile("media.rm"), media);
        m_sTorrentPath = m_dir.fn_sFile("film.torrent");
        CTorrentInfo info;
        // The torrent is written to m_sTorrentPath and loaded back to read its info hash.
        EXPECT_TRUE(info.fn_bMakeTorrent(m_dir.fn_sFile("media.rm"), name, m_sTorrentPath,
                                         "http://127.0.0.1:6969/announce"));
        EXPECT_TRUE(info.fn_bLoadTorrentFile(m_sTorrentPath));
        ProgramId id;
        // The info hash becomes the program id, so the server and the portal refer to the film by
        // it.
        std::memcpy(id.data(), info.fn_pGetInfoHash(), id.size());
        return st::programRecord(name, id, PROGRAM_KIND_VOD);
    }

    CTestTempDir m_dir;
    std::vector<std::string> m_vArgs;
    std::string m_sDatabase;
    std::string m_sTorrentPath;
    st::ServerProcess m_server;
    // A test clock that advanceMillis moves forward; the later steps rely on it to bring on the
    // client's next contact and page check.
    pt::ScopedClock m_clock;
    // Declared last, so it is destroyed before the clock and the server process object.
    CProgClientProtocol m_client;
};
} // namespace

TEST_P(ServerEndToEnd, TheClientsProgramsTorrentAndRecordsReachTheServerAndItsPortal) {
    // A name with non-ASCII characters, which must come back unchanged from the list, the page and
    // the client.
    const ProgramRecord film = publish("Film 片");
    const std::string filmId = fn_sHashToHex(film.aId);
    const ProgramRecord channel = st::programRecord("Channel One", 0x77, PROGRAM_KIND_LIVE);
    const UsageTime time = fn_tLocalUsageTime();
    m_client.fn_vCreate();
    m_client.AddProgram(film, m_sTorrentPath);
    ASSERT_TRUE(m_client.MarkProgram(film));
    // AddLiveProgram returns 0 on success.
    ASSERT_EQ(m_client.AddLiveProgram(channel), 0);
    // Four records of one viewing, written before the client starts so they go out with its first
    // contact.
    for (const std::string& record :
         {fn_sVodWantToPlayRecord(time, film.aId, 0, 0), fn_sVodBufferRecord(time),
          fn_sVodPlayRecord(time), fn_sVodStopRecord(time)})
        m_client.WriteUsageRecord(record);
    ASSERT_TRUE(m_client.fn_bStart());

    // The first contact: the server lists both programs and asked for the torrent.
    const std::vector<std::string> filmLine = {filmId,    "vod", "最新节目",
                                               "Film 片", "1",   "torrent"};
    const std::vector<std::string> channelLine = {
        fn_sHashToHex(channel.aId), "live", "最新节目", "Channel One", "1", "-"};
    std::vector<std::vector<std::string>> lines;
    // Waits for the film's line with "torrent", which the first contact can show only after the
    // requested torrent is stored.
    ASSERT_TRUE(fn_bWaitFor(
        [&] {
            lines = list();
            return std::find(lines.begin(), lines.end(), filmLine) != lines.end();
        },
        20000))
        << m_server.log();
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), channelLine), lines.end());
    // The server's log names the film's torrent once; the same count at the end shows the second
    // contact was not asked again.
    EXPECT_EQ(m_server.count("torrent " + filmId), 1u);

    // The usage records, in the order they were written.
    auto store = openStore();
    ASSERT_NE(store, nullptr);
    std::vector<StoredUsageRecord> records;
    // Read through a separate store connection until all four records are there.
    ASSERT_TRUE(fn_bWaitFor([&] {
        return store->fn_eReadUsageRecords(0, 100, records) == DbResult::OK && records.size() == 4;
    }));
    const std::vector<std::string> kinds = {"vod_want_to_play", "vod_buffer", "vod_play",
                                            "vod_stop"};
    for (size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(records[i].cRecord.sKind, kinds[i]);
    // The want-to-play record's fields are name=value lines for hash, id and position.
    EXPECT_EQ(records[0].cRecord.sFields, "hash=" + filmId + "\nid=0\nposition=0\n");
    EXPECT_EQ(records[0].cClient.sAddress, "127.0.0.1");
    // `larkspur-server records` prints the same, one record a line.
    int status = -1;
    const std::vector<std::vector<std::string>> printed = listLines(admin({"records"}, status));
    EXPECT_EQ(status, 0);
    ASSERT_EQ(printed.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        // A record without fields ends in its tab, which the splitting drops.
        ASSERT_EQ(printed[i].size(), i == 0 ? 5u : 4u);
        EXPECT_EQ(printed[i][0], std::to_string(records[i].nSeq));
        EXPECT_EQ(printed[i][1], "127.0.0.1:" + std::to_string(records[i].cClient.usPort));
        EXPECT_EQ(printed[i][2], kinds[i]);
        EXPECT_EQ(printed[i][3], records[i].cRecord.sTime);
    }
    // The records command prints each field as name=value followed by a space instead of a
    // newline.
    EXPECT_EQ(printed[0][4], "hash=" + filmId + " id=0 position=0 ");

    // The client's next page check, once the portal shows them, lists both, with
    // the torrent on the portal.
    ASSERT_TRUE(fn_bWaitFor(
        [&] { return get("/program_list_4_client.php").find(filmId) != std::string::npos; }));
    // 30000 + 1000 = 31000 ms, past the page period.
    m_clock.advanceMillis(PAGE_PERIOD_MS + 1000);
    std::vector<ProgramCategory> vod;
    std::vector<ProgramCategory> live;
    // Retried until it returns 2; the checks below then expect one VOD and one live category.
    ASSERT_TRUE(fn_bWaitFor([&] { return m_client.GetProgramLists(vod, live) == 2; }, 20000));
    ASSERT_EQ(vod.size(), 1u);
    EXPECT_EQ(vod[0].sName, "最新节目");
    ASSERT_EQ(vod[0].vPrograms.size(), 1u);
    EXPECT_EQ(fn_sProgramName(vod[0].vPrograms[0].cRecord), "Film 片");
    // The link points at the torrent hosted on the portal under the film's hex id.
    EXPECT_EQ(vod[0].vPrograms[0].sLink, portalUrl("/torrents/" + filmId + ".torrent"));
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(0, std::memcmp(live[0].vPrograms[0].cRecord.aId, channel.aId, 20));
    std::string yourIp;
    m_client.GetYourIp(yourIp);
    EXPECT_EQ(yourIp, "127.0.0.1");
    // Fetches the film's torrent from the portal into a new file, which must match the published
    // one byte for byte.
    ASSERT_TRUE(m_client.FetchProgramTorrent(film, m_dir.fn_sFile("fetched.torrent"), ""));
    EXPECT_EQ(fn_sReadFile(m_dir.fn_sFile("fetched.torrent")), fn_sReadFile(m_sTorrentPath));

    // The next contact brings the next records and is not asked for the torrent again.
    m_client.WriteUsageRecord(fn_sVodPauseRecord(time, 65900, 600000));
    const int64_t lastSeq = records.back().nSeq;
    // 120000 + 1000 = 121000 ms, past the contact period, so the client makes its next contact.
    m_clock.advanceMillis(CONTACT_PERIOD_MS + 1000);
    ASSERT_TRUE(fn_bWaitFor([&] {
        // Reading after lastSeq returns only records stored since then; exactly one is expected.
        return store->fn_eReadUsageRecords(lastSeq, 10, records) == DbResult::OK &&
               records.size() == 1;
    }));
    EXPECT_EQ(records[0].cRecord.sFields, "position=65/600\n");
    EXPECT_EQ(m_server.count("torrent " + filmId), 1u);
}

TEST_P(ServerEndToEnd, AdministratorsCommandsReachTheRunningPortal) {
    int status = -1;
    // The ad text goes through the admin command into the running portal, which serves it at
    // /ad/text_ad.txt.
    admin({"ad", "今晚八点 直播"}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fn_bWaitFor([&] { return get("/ad/text_ad.txt") == "今晚八点 直播"; }));

    // A live channel from a hand-written client, then a category of its own.
    st::RawProgClient client(m_server.progPort());
    const ProgramRecord channel = st::programRecord("News", 0x42, PROGRAM_KIND_LIVE);
    // The channel reaches the server through a hand-written client, without the client engine.
    client.send(st::openingFrames({{CHANGE_LIVE_MARKED, channel}}, ""));
    pt::ProgFrame close;
    ASSERT_TRUE(client.readFrame(close));
    EXPECT_EQ(close.type, PROG_MSG_CLOSE);
    // Moves the channel into a category the administrator names; the page then shows it as the
    // only live category.
    admin({"categorize", fn_sHashToHex(channel.aId), "新闻"}, status);
    EXPECT_EQ(status, 0);
    ProgramPage page;
    ASSERT_TRUE(fn_bWaitFor([&] {
        return fn_bParseProgramPage(get("/program_list_4_client.php"), page) &&
               page.vLive.size() == 1 && page.vLive[0].sName == "新闻";
    }));
    ASSERT_EQ(page.vLive[0].vPrograms.size(), 1u);
    EXPECT_EQ(fn_sProgramName(page.vLive[0].vPrograms[0].cRecord), "News");
    EXPECT_EQ(page.sYourIp, "127.0.0.1");
    // The page for the client query links the channel by its hex id.
    EXPECT_NE(get("/?client=larkspur").find("lklive://" + fn_sHashToHex(channel.aId)),
              std::string::npos);
    EXPECT_EQ(get("/download/update_info.php"), "version=1.33.17.211\n");

    // Traffic reports are recorded; bad ones are refused.
    EXPECT_EQ(get("/report_speed.php?key=Film%20%E7%89%87&speed=4096"), "OK\n");
    EXPECT_EQ(get("/seeder_uploadspeed.php?key=Film&speed=12"), "OK\n");
    // A negative speed is refused, so get sees no 200 reply and returns "".
    EXPECT_EQ(get("/report_speed.php?key=Film&speed=-1"), "");
    EXPECT_EQ(get("/torrents/" + std::string(40, '0') + ".torrent"), "");
    httplib::Client web("127.0.0.1", m_server.httpPort());
    // The report pages answer GET only; a POST gets 405.
    const auto posted = web.Post("/report_speed.php?key=a&speed=1", "", "text/plain");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 405);
    auto store = openStore();
    ASSERT_NE(store, nullptr);
    std::vector<SpeedReport> reports;
    ASSERT_TRUE(fn_bWaitFor([&] {
        // Only the two good reports are stored, in order; the second, from the seeder page, is an
        // upload.
        return store->fn_eReadSpeedReports(reports) == DbResult::OK && reports.size() == 2;
    }));
    EXPECT_EQ(reports[0].sTask, "Film 片");
    EXPECT_EQ(reports[0].nSpeed, 4096);
    EXPECT_EQ(reports[1].eDirection, SpeedDirection::UPLOAD);
}

INSTANTIATE_TEST_SUITE_P(Databases, ServerEndToEnd,
                         ::testing::Values(Backend::SQLITE, Backend::POSTGRESQL),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             // Names the two runs SQLite and PostgreSQL in the test output.
                             return info.param == Backend::SQLITE ? "SQLite" : "PostgreSQL";
                         });

TEST(ServerCommandLine, BadInputEndsWithStatusTwo) {
    CTestTempDir dir;
    const std::string home = dir.fn_sFile("home");
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--help"}, 0},
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"--http", "127.0.0.1", "list"}, 2},
        {{"--http", "localhost:80", "list"}, 2},
        {{"--http", "127.0.0.1:70000", "list"}, 2},
        {{"--prog-port", "x", "list"}, 2},
        {{"--db", "mysql://x", "list"}, 2},
        {{"--home"}, 2},
        {{"--home", home, "list", "extra"}, 2},
        {{"--home", home, "records", "extra"}, 2},
        {{"--home", home, "serve", "extra"}, 2},
        {{"--home", home, "categorize", "abc", "电影"}, 2},
        {{"--home", home, "categorize", std::string(40, 'a'), "a<b"}, 2},
        {{"--home", home, "categorize", std::string(40, 'a')}, 2},
        {{"--home", home, "ad", "line\nbreak"}, 2},
        {{"--home", home, "ad"}, 2},
        {{"--home", home, "categorize", std::string(40, 'a'), "电影"}, 0},
        {{"--home", home, "list"}, 0},
        {{"--home", home, "records"}, 0},
    };
    // Each case runs the binary with its own arguments only, expecting 0 for help and the good
    // commands and 2 for bad input: a missing or malformed --http value, a port of 70000 above
    // 65535, a non-numeric prog port, an unsupported database scheme, extra or missing words, an
    // id that is not 40 characters, a name with '<', or ad text with a line break.
    for (const auto& c : cases) {
        int status = -1;
        st::runServer(c.args, status);
        std::string shown;
        // The arguments are joined with spaces to name the failing case in the message.
        for (const std::string& arg : c.args)
            shown += arg + " ";
        EXPECT_EQ(status, c.status) << shown;
    }
}
