// The engine end to end inside one process: nodes on loopback publish, download and
// face scripted peers that break the rules.
#include "CBTVODConnectionsPool.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "TestWait.h"
#include "VodNodeFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace {
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> bytes(n);
    std::mt19937 rng(seed);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}

// The one file of that size below the folder.
std::string findFileOfSize(const std::string& folder, uintmax_t size) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.file_size() == size &&
            entry.path().extension() != ".task" && entry.path().extension() != ".index")
            return entry.path().string();
    return {};
}
} // namespace

TEST(VodEngine, APublishedFileIsDownloadedWholeByAnotherNode) {
    CTestTempDir dir;
    // 9 torrent pieces of 256 KiB: a piece count that is not a multiple of 8.
    const std::vector<uint8_t> media = randomBytes(2 * 1024 * 1024 + 12345, 7);
    const std::string mediaPath = dir.fn_sWrite("clip.bin", media);
    CVodTestNode seeder(dir.fn_sPath() + "a/");
    CVodTestNode leecher(dir.fn_sPath() + "b/");
    BTVODTaskInfo published;
    ASSERT_TRUE(
        seeder.engine().fn_bPublishTask(mediaPath, "clip", dir.fn_sFile("a.torrent"), published));
    EXPECT_EQ(published.nPieceCount % 8, 1);
    EXPECT_GE(seeder.store().fn_fProgress(published.nTaskKey), 100.0f);

    leecher.booster().fn_vSetPeers({seeder.address()});
    BTVODTaskInfo task;
    ASSERT_TRUE(leecher.engine().fn_bStartTaskFromFile(dir.fn_sFile("a.torrent"), task));
    ASSERT_TRUE(
        fn_bWaitFor([&] { return leecher.store().fn_fProgress(task.nTaskKey) >= 100.0f; }, 60000))
        << "progress " << leecher.store().fn_fProgress(task.nTaskKey);
    leecher.store().fn_vDrainQueue();
    const std::string copy = findFileOfSize(leecher.folder() + "media/", media.size());
    ASSERT_FALSE(copy.empty());
    EXPECT_TRUE(fn_vReadFileBytes(copy) == media);
    std::map<int32_t, double> up, down;
    leecher.engine().fn_vTakeTraffic(up, down);
    EXPECT_GE(down[task.nTaskKey], double(media.size()));
    leecher.engine().fn_vTakeTraffic(up, down);
    EXPECT_EQ(down[task.nTaskKey], 0.0) << "counted since the previous call";
}
