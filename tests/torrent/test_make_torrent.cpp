/*
 * Tests CTorrentInfo::fn_bMakeTorrent from end to end: each test writes media into a CTestTempDir,
 * builds a torrent from it and reads the result back with fn_bLoadTorrentFile. Piece hashes are
 * recomputed here from the in-memory content with fn_sSha1, so they do not depend on the maker.
 * The first test also compares the bytes on disk against a dictionary built with the
 * TorrentBuilder helpers, which pins down key order and encoding. Other tests cover progress
 * reports, acceptance by two external command-line clients, and refusals that must leave no file
 * behind.
 */
#include "CTorrentInfo.h"
#include "TestCommand.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "TorrentBuilder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <regex>

using namespace tt;

namespace {
// The tests only store and compare this URL; none of them contacts it.
const std::string ANNOUNCE = "http://127.0.0.1:6969/announce";

// The same seed always gives the same bytes, so a failing run can be reproduced; each generator
// output is cut to its low byte by the cast.
std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// Concatenates one 20-byte SHA-1 digest per slice, and the last slice may be short: 262145 bytes
// at 262144 per piece gives slices of 262144 and 1 bytes, so 40 bytes of hashes. Empty content
// gives an empty string.
std::string expectedPieces(const std::string& content, size_t pieceLength) {
    std::string hashes;
    for (size_t at = 0; at < content.size(); at += pieceLength)
        hashes += fn_sSha1(content.substr(at, pieceLength));
    return hashes;
}

// Hex form of the info hash, for comparison with the 40-digit hashes that external clients print.
std::string infoHashHex(const CTorrentInfo& info) {
    return fn_sHex(info.fn_pGetInfoHash(), 20);
}
} // namespace

TEST(MakeTorrent, WritesTheSingleFileTorrentWithRealPieceHashes) {
    CTestTempDir dir;
    // One byte more than a piece, so the file spans two pieces and the second holds a single byte.
    const std::string content = randomBytes(262145, 1);
    const std::string media = dir.fn_sWrite("clip.rmvb", content);
    const std::string torrentPath = dir.fn_sFile("clip.torrent");
    CTorrentInfo maker;
    std::string error;
    // No progress callback is passed here; on failure the reason in error is streamed into the
    // assertion message.
    ASSERT_TRUE(maker.fn_bMakeTorrent(media, "My Clip", torrentPath, ANNOUNCE, nullptr, &error))
        << error;

    CTorrentInfo loaded;
    ASSERT_TRUE(loaded.fn_bLoadTorrentFile(torrentPath, &error)) << error;
    EXPECT_EQ(loaded.fn_nGetPieceLength(), 262144u);
    EXPECT_EQ(loaded.fn_nGetPieceCount(), 2u);
    EXPECT_EQ(loaded.fn_rGetPieceHashes(), expectedPieces(content, 262144));
    EXPECT_EQ(loaded.fn_sGetName(), "My Clip");
    ASSERT_EQ(loaded.fn_rGetFiles().size(), 1u);
    EXPECT_EQ(loaded.fn_rGetFiles()[0].sPath, "clip.rmvb");
    EXPECT_EQ(loaded.fn_rGetFiles()[0].nLength, 262145);
    EXPECT_EQ(loaded.fn_sGetPrimaryTracker(), ANNOUNCE);
    EXPECT_EQ(loaded.fn_sGetCreatedBy(), "TARN v1.0");

    // The whole file, key for key, as the format prescribes.
    const std::string info = dict(
        {{"files", list({dict({{"length", num(262145)}, {"path", list({str("clip.rmvb")})}})})},
         {"name", str("My Clip")},
         {"piece length", num(262144)},
         {"pieces", str(expectedPieces(content, 262144))}});
    // Compares the whole file byte for byte. Even a single medium is written as a one-entry files
    // list. The creation date is taken from the loaded torrent because it depends on when the test
    // ran.
    EXPECT_EQ(fn_sReadFile(torrentPath), dict({{"announce", str(ANNOUNCE)},
                                               {"created by", str("TARN v1.0")},
                                               {"creation date", num(loaded.fn_nGetCreationDate())},
                                               {"info", info}}));
    // The info hash must be the SHA-1 of exactly the encoded info dictionary above.
    EXPECT_EQ(infoHashHex(loaded), fn_sHex(fn_sSha1(info)));
}

TEST(MakeTorrent, HashesFilesOfManyPiecesAndReportsProgress) {
    CTestTempDir dir;
    // 16777216 + 786432 + 17 = 17563665 bytes; at 262144 per piece that is 64 + 3 full pieces and
    // a 17-byte one, 68 in all.
    const std::string content = randomBytes(2 * 8 * 1024 * 1024 + 3 * 262144 + 17, 2);
    const std::string media = dir.fn_sWrite("big.rm", content);
    std::vector<std::pair<int64_t, int64_t>> reports;
    CTorrentInfo maker;
    ASSERT_TRUE(maker.fn_bMakeTorrent(
        media, "big", dir.fn_sFile("big.torrent"), ANNOUNCE,
        [&](int64_t done, int64_t total) { reports.emplace_back(done, total); }));
    CTorrentInfo loaded;
    ASSERT_TRUE(loaded.fn_bLoadTorrentFile(dir.fn_sFile("big.torrent")));
    EXPECT_EQ(loaded.fn_rGetPieceHashes(), expectedPieces(content, 262144));
    ASSERT_FALSE(reports.empty());
    const int64_t size = static_cast<int64_t>(content.size());
    // The last report must say that all bytes are done, and done may never go backwards.
    EXPECT_EQ(reports.back(), std::make_pair(size, size));
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_LE(reports[i - 1].first, reports[i].first);
}

// Fails rather than skips when a tool is absent. Each client parses the torrent on its own, and
// the hash it prints must equal the one the loader computed.
TEST(MakeTorrent, StandardClientsAcceptTheTorrentWithOurInfoHash) {
    ASSERT_TRUE(fn_bProgramInstalled("transmission-show"))
        << "transmission-show is missing (scripts/deps)";
    ASSERT_TRUE(fn_bProgramInstalled("aria2c")) << "aria2c is missing (scripts/deps)";
    CTestTempDir dir;
    const std::string media = dir.fn_sWrite("show.avi", randomBytes(700000, 3));
    const std::string torrentPath = dir.fn_sFile("show.torrent");
    CTorrentInfo maker;
    ASSERT_TRUE(maker.fn_bMakeTorrent(media, "Show", torrentPath, ANNOUNCE));
    CTorrentInfo loaded;
    ASSERT_TRUE(loaded.fn_bLoadTorrentFile(torrentPath));

    TestCommandResult shown = fn_cRunCommand({"transmission-show", torrentPath}, 60);
    ASSERT_EQ(shown.nStatus, 0) << shown.sOutput;
    std::smatch match;
    // Captures the 40 lowercase hex digits printed after "Hash: ".
    ASSERT_TRUE(std::regex_search(shown.sOutput, match, std::regex("Hash: ([0-9a-f]{40})")))
        << shown.sOutput;
    EXPECT_EQ(match[1].str(), infoHashHex(loaded));

    shown = fn_cRunCommand({"aria2c", "--show-files", torrentPath}, 60);
    ASSERT_EQ(shown.nStatus, 0) << shown.sOutput;
    ASSERT_TRUE(std::regex_search(shown.sOutput, match, std::regex("Info Hash: ([0-9a-f]{40})")))
        << shown.sOutput;
    EXPECT_EQ(match[1].str(), infoHashHex(loaded));
}

// Every case must fail with a non-empty reason and leave neither the torrent nor any file whose
// name starts with "a.torrent".
TEST(MakeTorrent, RefusesMediaItCannotPublishAndLeavesNoTorrent) {
    CTestTempDir dir;
    const std::string empty = dir.fn_sWrite("empty.rm", "");
    const std::string huge = dir.fn_sWrite("huge.rm", "");
    // 1 << 31 is 2147483648 bytes, exactly 2 GiB, so the limit already covers that size itself.
    std::filesystem::resize_file(huge, int64_t{1} << 31); // sparse: nothing is read
    const std::string good = dir.fn_sWrite("good.rm", "content");
    const struct {
        const char* what;
        std::string media;
        std::string torrent;
    } cases[] = {
        {"missing media", dir.fn_sFile("none.rm"), dir.fn_sFile("a.torrent")},
        {"a folder", dir.fn_sPath(), dir.fn_sFile("a.torrent")},
        {"empty media", empty, dir.fn_sFile("a.torrent")},
        {"2 GiB media", huge, dir.fn_sFile("a.torrent")},
        {"unwritable torrent", good, dir.fn_sFile("no/such/folder/a.torrent")},
    };
    // A fresh maker for each case, so no state carries over from the previous refusal.
    for (const auto& c : cases) {
        CTorrentInfo maker;
        std::string error;
        EXPECT_FALSE(maker.fn_bMakeTorrent(c.media, "x", c.torrent, ANNOUNCE, nullptr, &error))
            << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_FALSE(std::filesystem::exists(c.torrent)) << c.what;
        // No temporary file of the torrent is left behind either.
        for (const auto& entry : std::filesystem::directory_iterator(dir.fn_sPath()))
            EXPECT_NE(entry.path().filename().string().rfind("a.torrent", 0), 0u)
                << c.what << ": " << entry.path();
    }
    // Repeats the 2 GiB case to check that the reason names the limit.
    CTorrentInfo maker;
    std::string error;
    ASSERT_FALSE(
        maker.fn_bMakeTorrent(huge, "x", dir.fn_sFile("a.torrent"), ANNOUNCE, nullptr, &error));
    EXPECT_NE(error.find("2 GiB"), std::string::npos) << error;
}
