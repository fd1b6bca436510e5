// The server's store on both databases: SQLite in a temporary file and PostgreSQL
// on a server the test starts itself. Every case runs on both.
#include "CServerStore.h"
#include "InfoHash.h"
#include "PgTestServer.h"
#include "PostgresDatabase.h"
#include "ProgTestSupport.h"
#include "SchemaMigrations.h"
#include "SqliteDatabase.h"
#include "StoreLocation.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// Chooses which database backs each run of a parameterised case.
enum class Backend { SQLITE, POSTGRESQL };

// Fills every byte with the same value, so id(1) names the same program as change(..., 1, ...),
// which fills aId the same way.
ProgramId id(uint8_t byte) {
    ProgramId value;
    value.fill(byte);
    return value;
}

// Builds one change with its code, name, kind and an id whose bytes all equal idByte.
ProgramChange change(uint8_t code, const std::string& name, uint8_t idByte, int32_t kind) {
    ProgramChange c;
    c.nCode = code;
    fn_vSetProgramName(c.cRecord, name);
    std::memset(c.cRecord.aId, idByte, sizeof(c.cRecord.aId));
    c.cRecord.nKind = kind;
    return c;
}

// Carries an empty record; sent first in a batch, it makes the store replace that client's whole
// table, as the restart case below shows.
const ProgramChange RESTART{CHANGE_RESTART, {}};
// The two clients differ only in address, which is enough to keep their tables apart.
const ClientKey CLIENT_A{"198.51.100.1", 7001};
const ClientKey CLIENT_B{"198.51.100.2", 7001};

// Flattens the catalogue into "name/kind/clients" texts, such as "Film/vod/2", so order, kind and
// count are checked in one comparison.
std::vector<std::string> names(const std::vector<CatalogEntry>& catalog) {
    std::vector<std::string> out;
    for (const CatalogEntry& entry : catalog)
        out.push_back(entry.sName + (entry.nKind == PROGRAM_KIND_VOD ? "/vod" : "/live") + "/" +
                      std::to_string(entry.nClients));
    return out;
}

class ServerStore : public ::testing::TestWithParam<Backend> {
protected:
    // Every case gets an empty database: a SQLite file in the fixture's own temporary folder, or a
    // new PostgreSQL database; any failure stops the case before it runs.
    void SetUp() override {
        if (GetParam() == Backend::SQLITE) {
            ASSERT_FALSE(m_dir.fn_sPath().empty());
            // The "sqlite:" prefix is 7 characters, which rawDatabase strips again to get the file
            // path.
            m_sUrl = "sqlite:" + m_dir.fn_sFile("store.sqlite");
        } else {
            std::string error;
            m_sUrl = st::freshPgDatabase(error);
            ASSERT_FALSE(m_sUrl.empty()) << error;
        }
        // Opening the store also migrates the schema; nullptr means it could not be opened.
        m_pStore = fn_pOpenServerStore(m_sUrl, "");
        ASSERT_NE(m_pStore, nullptr);
    }
    // Opens the same database directly, past the store, so a test can alter tables beneath it.
    std::unique_ptr<CDatabase> rawDatabase() {
        if (GetParam() == Backend::SQLITE)
            return CSqliteDatabase::fn_pOpen(m_sUrl.substr(7));
        return CPostgresDatabase::fn_pOpen(m_sUrl);
    }
    // Applies one batch as the given client at time now and returns the ids whose torrents the
    // store asks for; anything other than OK fails the test.
    std::vector<ProgramId> apply(const ClientKey& client, const std::vector<ProgramChange>& changes,
                                 int64_t now = 1000) {
        std::vector<ProgramId> missing;
        EXPECT_EQ(m_pStore->fn_eApplyChanges(client, "10.0.0.1", changes, now, 64, missing),
                  DbResult::OK);
        return missing;
    }
    // The case at 208 shows that programs offered only by clients last heard before presentSince
    // are left out.
    std::vector<CatalogEntry> catalog(int64_t presentSince = 0) {
        std::vector<CatalogEntry> entries;
        EXPECT_EQ(m_pStore->fn_eLoadCatalog(presentSince, entries), DbResult::OK);
        return entries;
    }
    // Storing the torrent is what lets a video on demand appear in the catalogue.
    void holdTorrent(uint8_t idByte) {
        ASSERT_EQ(m_pStore->fn_eStoreTorrent(id(idByte), "t", "d4:infod...e", 1000), DbResult::OK);
    }

    CTestTempDir m_dir;
    std::string m_sUrl;
    std::unique_ptr<CServerStore> m_pStore;
};
} // namespace

TEST_P(ServerStore, TheSchemaIsMigratedOnceAndANewerOneIsRefused) {
    // A second opening finds the schema in place and keeps the data.
    ASSERT_EQ(m_pStore->fn_eSetSetting("k", "v"), DbResult::OK);
    auto again = fn_pOpenServerStore(m_sUrl, "");
    ASSERT_NE(again, nullptr);
    std::map<std::string, std::string> settings;
    ASSERT_EQ(again->fn_eLoadSettings(settings), DbResult::OK);
    EXPECT_EQ(settings["k"], "v");

    auto raw = rawDatabase();
    ASSERT_NE(raw, nullptr);
    // Sets the recorded schema version beyond the latest the code knows.
    ASSERT_EQ(raw->fn_eTransaction(DbAccess::WRITE,
                                   [](CDbSession& session) {
                                       return session.fn_eRunScript(
                                           "UPDATE schema_version SET version = 99");
                                   }),
              DbResult::OK);
    // Both migrating directly and opening the store refuse the unknown schema.
    EXPECT_EQ(fn_eMigrateSchema(*raw), DbResult::FAILED);
    EXPECT_EQ(fn_pOpenServerStore(m_sUrl, ""), nullptr);
}

TEST_P(ServerStore, ChangesKeepEachClientsTableAndAskForMissingTorrents) {
    // In this batch "Gone" is added and then removed, so it is neither listed nor requested;
    // "Film" is a video with no torrent, so its id is the only one reported missing.
    EXPECT_EQ(apply(CLIENT_A, {RESTART, change(CHANGE_ADDED, "Film", 1, PROGRAM_KIND_VOD),
                               change(CHANGE_LIVE_MARKED, "News", 2, PROGRAM_KIND_LIVE),
                               change(CHANGE_ADDED, "Gone", 3, PROGRAM_KIND_VOD),
                               change(CHANGE_MARKED, "Film", 1, PROGRAM_KIND_VOD),
                               change(CHANGE_REMOVED, "Gone", 3, PROGRAM_KIND_VOD)}),
              std::vector<ProgramId>{id(1)});
    // Live programs are listed at once; videos on demand once their torrent is held.
    EXPECT_EQ(names(catalog()), std::vector<std::string>{"News/live/1"});
    holdTorrent(1);
    // With the torrent held, even an empty batch asks for nothing more.
    EXPECT_TRUE(apply(CLIENT_A, {}).empty());
    EXPECT_EQ(names(catalog()), (std::vector<std::string>{"Film/vod/1", "News/live/1"}));

    // Another client offering the same program counts once more.
    EXPECT_TRUE(
        apply(CLIENT_B, {RESTART, change(CHANGE_ADDED, "Film", 1, PROGRAM_KIND_VOD)}).empty());
    // The count is the number of clients offering the program: 2 once CLIENT_B offers Film too.
    EXPECT_EQ(names(catalog()), (std::vector<std::string>{"Film/vod/2", "News/live/1"}));

    // A restart replaces the client's whole table.
    apply(CLIENT_A, {RESTART, change(CHANGE_LIVE_MARKED, "News", 2, PROGRAM_KIND_LIVE)});
    // A's restart drops Film from A's table, leaving only B's offer, so the count falls back to 1.
    EXPECT_EQ(names(catalog()), (std::vector<std::string>{"Film/vod/1", "News/live/1"}));
    // Without a restart the batch edits B's existing table, removing its only program.
    apply(CLIENT_B, {change(CHANGE_REMOVED, "Film", 1, PROGRAM_KIND_VOD)});
    EXPECT_EQ(names(catalog()), std::vector<std::string>{"News/live/1"});
}

TEST_P(ServerStore, AbsentClientsLeaveTheCatalogueButNotTheList) {
    apply(CLIENT_A, {change(CHANGE_LIVE_MARKED, "News", 2, PROGRAM_KIND_LIVE)}, 1000);
    // The cutoff is inclusive: a client heard at 1000 counts for 1000 but not for 1001.
    EXPECT_EQ(catalog(1000).size(), 1u);
    EXPECT_TRUE(catalog(1001).empty());
    std::vector<ProgramListing> listed;
    // The program list ignores the cutoff for membership, still giving the program with zero
    // clients and no torrent.
    ASSERT_EQ(m_pStore->fn_eListPrograms(1001, listed), DbResult::OK);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].cEntry.sName, "News");
    EXPECT_EQ(listed[0].cEntry.nClients, 0);
    EXPECT_FALSE(listed[0].bTorrentHeld);
}

TEST_P(ServerStore, CategoriesOrderTheCatalogueAndDefaultToTheNewestPrograms) {
    // B is seen at 1000 and A at 2000, so in the default category A sorts first.
    apply(CLIENT_A, {change(CHANGE_LIVE_MARKED, "B", 2, PROGRAM_KIND_LIVE)}, 1000);
    apply(CLIENT_A, {change(CHANGE_LIVE_MARKED, "A", 1, PROGRAM_KIND_LIVE)}, 2000);
    std::vector<CatalogEntry> entries = catalog();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].sCategory, DEFAULT_CATEGORY);
    EXPECT_EQ(entries[0].sName, "A"); // newest first
    // The second call replaces the first category; in this case the categorised program then comes
    // before the default-category one.
    ASSERT_EQ(m_pStore->fn_eSetCategory(id(2), "Alpha"), DbResult::OK);
    ASSERT_EQ(m_pStore->fn_eSetCategory(id(2), "Another"), DbResult::OK);
    entries = catalog();
    EXPECT_EQ(entries[0].sCategory, "Another");
    EXPECT_EQ(entries[0].aId, id(2));
    EXPECT_EQ(entries[1].sCategory, DEFAULT_CATEGORY);
}

TEST_P(ServerStore, AProgramKeepsItsLatestName) {
    apply(CLIENT_A, {change(CHANGE_LIVE_MARKED, "Old name", 2, PROGRAM_KIND_LIVE)});
    // The same id comes from another client under a new name; the later name wins, and the count
    // of 2 shows that both offers remain.
    apply(CLIENT_B, {change(CHANGE_LIVE_MARKED, "新名字", 2, PROGRAM_KIND_LIVE)});
    EXPECT_EQ(names(catalog()), std::vector<std::string>{"新名字/live/2"});
}

TEST_P(ServerStore, TorrentsComeBackByteForByteAndAreStoredOnce) {
    std::string bytes;
    // The 70000 bytes repeat every byte value, zero and high bytes included, so both backends must
    // keep binary data intact.
    for (int i = 0; i < 70000; ++i)
        bytes += static_cast<char>(i * 7);
    ASSERT_EQ(m_pStore->fn_eStoreTorrent(id(9), "Film", bytes, 1), DbResult::OK);
    // A second store for the same id is kept only once: loading still returns the first bytes.
    ASSERT_EQ(m_pStore->fn_eStoreTorrent(id(9), "Other", "other bytes", 2), DbResult::OK);
    std::optional<std::string> loaded;
    ASSERT_EQ(m_pStore->fn_eLoadTorrent(id(9), loaded), DbResult::OK);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, bytes);
    // An unknown id returns OK with an empty optional, not an error.
    ASSERT_EQ(m_pStore->fn_eLoadTorrent(id(8), loaded), DbResult::OK);
    EXPECT_FALSE(loaded.has_value());
}

TEST_P(ServerStore, UsageRecordsKeepTheirOrder) {
    const std::vector<UsageRecord> first = {
        {"vod_want_to_play", "2024.01.02.03.04.05", "hash=ab\n"},
        {"vod_buffer", "2024.01.02.03.04.06", ""}};
    const std::vector<UsageRecord> second = {{"vod_play", "2024.01.02.03.04.07", ""},
                                             {"vod_stop", "2024.01.02.03.04.08", "名=值\n"}};
    ASSERT_EQ(m_pStore->fn_eStoreUsageRecords(CLIENT_A, first, 10), DbResult::OK);
    ASSERT_EQ(m_pStore->fn_eStoreUsageRecords(CLIENT_B, second, 11), DbResult::OK);
    std::vector<StoredUsageRecord> stored;
    // Reads at most 100 records with sequence above 0; sequence numbers rise in storage order,
    // across clients.
    ASSERT_EQ(m_pStore->fn_eReadUsageRecords(0, 100, stored), DbResult::OK);
    ASSERT_EQ(stored.size(), 4u);
    const std::vector<UsageRecord> all = {first[0], first[1], second[0], second[1]};
    for (size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i].cRecord, all[i]) << i;
        if (i > 0) {
            EXPECT_GT(stored[i].nSeq, stored[i - 1].nSeq);
        }
    }
    EXPECT_EQ(stored[0].cClient.sAddress, CLIENT_A.sAddress);
    EXPECT_EQ(stored[3].cClient.sAddress, CLIENT_B.sAddress);
    EXPECT_EQ(stored[3].nReceivedAt, 11);
    // Starting after the second record's sequence with a limit of 1 gives only the third record,
    // so the start is exclusive.
    ASSERT_EQ(m_pStore->fn_eReadUsageRecords(stored[1].nSeq, 1, stored), DbResult::OK);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].cRecord.sKind, "vod_play");
    int64_t count = 0;
    ASSERT_EQ(m_pStore->fn_eCountUsageRecords(count), DbResult::OK);
    EXPECT_EQ(count, 4);
}

TEST_P(ServerStore, SettingsAndSpeedReports) {
    ASSERT_EQ(m_pStore->fn_eSetSetting("text_ad", "first"), DbResult::OK);
    // Setting the same key again replaces the value, so only one entry remains.
    ASSERT_EQ(m_pStore->fn_eSetSetting("text_ad", "广告"), DbResult::OK);
    std::map<std::string, std::string> settings;
    ASSERT_EQ(m_pStore->fn_eLoadSettings(settings), DbResult::OK);
    EXPECT_EQ(settings, (std::map<std::string, std::string>{{"text_ad", "广告"}}));

    ASSERT_EQ(
        m_pStore->fn_eStoreSpeedReport({SpeedDirection::DOWNLOAD, "片 1", 4096, "1.2.3.4"}, 5),
        DbResult::OK);
    ASSERT_EQ(m_pStore->fn_eStoreSpeedReport({SpeedDirection::UPLOAD, "b", 1, "1.2.3.5"}, 6),
              DbResult::OK);
    std::vector<SpeedReport> reports;
    // Reports come back in the order they were stored.
    ASSERT_EQ(m_pStore->fn_eReadSpeedReports(reports), DbResult::OK);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].eDirection, SpeedDirection::DOWNLOAD);
    EXPECT_EQ(reports[0].sTask, "片 1");
    EXPECT_EQ(reports[0].nSpeed, 4096);
    EXPECT_EQ(reports[1].eDirection, SpeedDirection::UPLOAD);
    EXPECT_EQ(reports[1].sAddress, "1.2.3.5");
}

TEST_P(ServerStore, TextIsAlwaysBoundNeverSpliced) {
    // Quotes and statement text in values stay values.
    const std::string hostile = "x'); DROP TABLE settings; --";
    // Used as both key and value; it must come back unchanged and leave the settings table
    // readable.
    ASSERT_EQ(m_pStore->fn_eSetSetting(hostile, hostile), DbResult::OK);
    std::map<std::string, std::string> settings;
    ASSERT_EQ(m_pStore->fn_eLoadSettings(settings), DbResult::OK);
    EXPECT_EQ(settings[hostile], hostile);
}

// Every TEST_P runs once per backend, named with a SQLite or PostgreSQL suffix.
INSTANTIATE_TEST_SUITE_P(Databases, ServerStore,
                         ::testing::Values(Backend::SQLITE, Backend::POSTGRESQL),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return info.param == Backend::SQLITE ? "SQLite" : "PostgreSQL";
                         });
