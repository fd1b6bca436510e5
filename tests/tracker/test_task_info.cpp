// Torrents loaded into task descriptors, and torrents made for published files,
// through the tracker engine's service interface.
#include "CModuleVarRegistry.h"
#include "CPlatformFactory.h"
#include "CTrackerProtocol.h"
#include "NetBuffers.h"
#include "TestTempDir.h"
#include "TorrentBuilder.h"

#include <gtest/gtest.h>

using namespace tt;

namespace {
// fn_bLoadTaskInfo prints to stdout while it loads; the gtest capture swallows that text so only
// the result and the error remain.
bool load(CTrackerProtocol& tracker, const std::string& path, BTVODTaskInfo& info,
          std::string& error) {
    testing::internal::CaptureStdout();
    bool loaded = tracker.fn_bLoadTaskInfo(path, info, &error);
    testing::internal::GetCapturedStdout();
    return loaded;
}
} // namespace

// The descriptor keeps the announce URL first, then each announce-list tier in order, and joins a
// file's path parts with '/'. 70025 bytes at a 32768-byte piece length give three pieces. The
// info-hash is the SHA-1 of the info dictionary exactly as it was encoded.
TEST(TaskInfo, DescriptorOfAMultiFileTorrent) {
    CTestTempDir dir;
    const std::string info =
        multiInfo({{{"CD1", "movie.rmvb"}, 70000}, {{"readme.txt"}, 25}}, "Movie", 32768);
    const std::string path = dir.fn_sWrite(
        "m.torrent", torrent(info, {{"announce", str("http://main/announce")},
                                    {"announce-list", list({list({str("http://a/announce")}),
                                                            list({str("http://b/announce")})})}}));
    CTrackerProtocol tracker;
    BTVODTaskInfo descriptor;
    std::string error;
    ASSERT_TRUE(load(tracker, path, descriptor, error)) << error;
    EXPECT_EQ(descriptor.nTaskKey, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(descriptor.aInfoHash), 20), fn_sSha1(info));
    EXPECT_EQ(descriptor.nPieceLength, 32768);
    EXPECT_EQ(descriptor.nPieceCount, 3);
    EXPECT_EQ(descriptor.nVODPieceSize, 8192);
    EXPECT_EQ(descriptor.nTotalLength, 70025);
    EXPECT_EQ(descriptor.sName, "Movie");
    ASSERT_EQ(descriptor.vFiles.size(), 2u);
    EXPECT_EQ(descriptor.vFiles[0].sPath, "CD1/movie.rmvb");
    EXPECT_EQ(descriptor.vFiles[0].nLength, 70000);
    EXPECT_EQ(descriptor.vFiles[1].sPath, "readme.txt");
    EXPECT_EQ(descriptor.vTrackers,
              (std::vector<std::string>{"http://main/announce", "http://a/announce",
                                        "http://b/announce"}));
    ASSERT_TRUE(descriptor.pPieceHashes);
    EXPECT_EQ(*descriptor.pPieceHashes, pieceHashes(3));
}

// nTaskKey counts loads per engine: the missing file leaves it at 0, the first good load sets 1,
// and the oversized torrent, though refused, still moves it to 2. The largest total length
// accepted is 2^31 - 1 bytes; one byte more is refused with a message naming 2 GiB.
TEST(TaskInfo, KeysCountEveryLoadAndLargeContentIsRefused) {
    CTestTempDir dir;
    const int64_t pieceLength = int64_t{1} << 21;
    const int64_t largest = (int64_t{1} << 31) - 1;
    const std::string fits =
        dir.fn_sWrite("fits.torrent", torrent(singleInfo("a", largest, pieceLength)));
    const std::string tooLarge =
        dir.fn_sWrite("large.torrent", torrent(singleInfo("b", largest + 1, pieceLength)));
    CTrackerProtocol tracker;
    BTVODTaskInfo descriptor;
    std::string error;
    EXPECT_FALSE(load(tracker, dir.fn_sFile("missing.torrent"), descriptor, error));
    EXPECT_EQ(descriptor.nTaskKey, 0);
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(load(tracker, fits, descriptor, error)) << error;
    EXPECT_EQ(descriptor.nTaskKey, 1);
    EXPECT_EQ(descriptor.nTotalLength, largest);
    // Cleared so that the 2 GiB message can only come from the next load.
    error.clear();
    EXPECT_FALSE(load(tracker, tooLarge, descriptor, error));
    EXPECT_EQ(descriptor.nTaskKey, 2);
    EXPECT_NE(error.find("2 GiB"), std::string::npos) << error;
}

// Making a torrent here runs with the runtime, the network buffers and a started engine. The
// default-tracker variable, set after the start, is what the new torrent names as its only
// tracker.
TEST(TaskInfo, PublishedFilesGetATorrentForTheDefaultTracker) {
    ASSERT_TRUE(CPlatformFactory::fn_rGet().fn_bInitRuntime());
    fn_vCreateNetBuffers();
    CTestTempDir dir;
    const std::string media = dir.fn_sWrite("show.rm", std::string(300000, 's'));
    CTrackerProtocol tracker;
    ASSERT_TRUE(tracker.fn_bStartTracker());
    CModuleVarRegistry::fn_pGet()->fn_bSetVar("TRACKER:g_sDEF_LOCAL_TRACKER_ADDR",
                                              "http://192.0.2.5:6969/announce");
    int64_t lastDone = -1;
    std::string error;
    ASSERT_TRUE(tracker.fn_bMakeTorrentFile(
        media, "Show", dir.fn_sFile("show.torrent"),
        [&](int64_t done, int64_t) { lastDone = done; }, &error))
        << error;
    // The callback gets bytes done and a second value the test ignores; its last call must report
    // all 300000 bytes.
    EXPECT_EQ(lastDone, 300000);
    BTVODTaskInfo descriptor;
    ASSERT_TRUE(load(tracker, dir.fn_sFile("show.torrent"), descriptor, error)) << error;
    EXPECT_EQ(descriptor.vTrackers, std::vector<std::string>{"http://192.0.2.5:6969/announce"});
    EXPECT_EQ(descriptor.nTotalLength, 300000);
    // 300000 bytes at the 262144-byte piece length give one full piece and a last piece of 37856
    // bytes, each hashed on its own.
    EXPECT_EQ(*descriptor.pPieceHashes,
              fn_sSha1(std::string(262144, 's')) + fn_sSha1(std::string(300000 - 262144, 's')));

    EXPECT_FALSE(tracker.fn_bMakeTorrentFile(dir.fn_sFile("none.rm"), "x",
                                             dir.fn_sFile("x.torrent"), nullptr, &error));
    EXPECT_FALSE(error.empty());
    // This test does not use the fixture, so it stops the engine it started itself.
    tracker.fn_vDeleteTracker();
}
