// The store's files on disk: the index and state-file layouts, resuming, restarts
// after a lost task file, task folders, and state files cut short by a crash.
#include "StoreTestSupport.h"

#include <filesystem>
#include <unistd.h>

namespace {
// Appends v as four bytes, lowest first, the order of the byte counts the state file stores after
// its header.
void fn_vAppendLE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// 3 torrent pieces of 16 KiB over two files; 6 VOD pieces, the last one short.
TestTask fn_cSmallTask(int32_t key) {
    // The second file sits in a subfolder, so the task folder must hold nested paths; 20000 +
    // 25000 = 45000 bytes leave 45000 - 40960 = 4040 bytes in VOD piece 5.
    return fn_cMakeTask(key, 16384, {{"part1.bin", 20000}, {"dir/part2.rm", 25000}}, 11);
}
} // namespace

TEST_F(StoreTest, StateFileAndIndexRecordHaveTheirByteLayout) {
    const TestTask task = fn_cSmallTask(1);
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    fn_vWriteVodPieces(task, 0, 1); // torrent piece 0
    fn_vWriteVodPieces(task, 4, 4);
    m_pStore->fn_vCloseTask(task.info);

    const std::vector<uint8_t> index = fn_vReadFileBytes(fn_sMedia() + "VODTask.index");
    // The index record is 20 bytes of info hash followed by the state-file name, zero-padded to
    // 276 bytes in all.
    ASSERT_EQ(index.size(), 276u);
    EXPECT_TRUE(std::equal(task.info.aInfoHash, task.info.aInfoHash + 20, index.begin()));
    // Read as a C string, the name stops at its first zero byte; every byte after it must then be
    // padding.
    const std::string name(reinterpret_cast<const char*>(index.data() + 20));
    EXPECT_TRUE(std::all_of(index.begin() + 20 + static_cast<long>(name.size()), index.end(),
                            [](uint8_t b) { return b == 0; }));
    const std::string folder = fn_sTaskFolder(task);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.rfind(fn_sMedia(), 0), 0u) << "a download lives in the media folder";
    EXPECT_EQ(folder.back(), '/');
    // Drops the media prefix and the trailing slash to leave the folder's own name, which with
    // .task appended must equal the name stored in the index.
    const std::string component =
        folder.substr(fn_sMedia().size(), folder.size() - fn_sMedia().size() - 1);
    EXPECT_EQ(name, component + ".task");

    // The state file opens with the same 276-byte shape, but holding the folder's full path; then
    // the two byte counts and the bitmaps, lowest piece in the highest bit: 276 + 4 + 4 + 1 + 1 =
    // 286 bytes.
    std::vector<uint8_t> expected(task.info.aInfoHash, task.info.aInfoHash + 20);
    expected.insert(expected.end(), folder.begin(), folder.end());
    expected.resize(276, 0);
    fn_vAppendLE32(expected, 1); // (3 + 7) / 8
    fn_vAppendLE32(expected, 1); // (6 + 7) / 8
    expected.push_back(0x80);    // torrent piece 0
    expected.push_back(0xC8);    // VOD pieces 0, 1 and 4
    EXPECT_EQ(fn_vReadFileBytes(fn_sMedia() + name), expected);
}

TEST_F(StoreTest, ResumeRestoresBothBitmapsBitForBit) {
    // 200001 bytes in 32768-byte pieces make 7 torrent pieces of 4 VOD pieces each, except the
    // last, 196608..200000, which is VOD piece 24 alone. So VOD 0-3 complete piece 0 and 24
    // completes piece 6, while 7, 9-11 and 12 leave pieces 1, 2 and 3 unfinished.
    const TestTask task = fn_cMakeTask(2, 32768, {{"a.bin", 70000}, {"b.rmvb", 130001}}, 5);
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    for (uint32_t k : {0u, 1u, 2u, 3u, 7u, 9u, 10u, 11u, 12u, 24u})
        fn_vWriteVodPieces(task, k, k);
    const std::vector<bool> vod = fn_vVodBits(*m_pStore, task);
    const std::vector<bool> torrent = fn_vTorrentBits(*m_pStore, task);
    EXPECT_EQ(torrent, (std::vector<bool>{true, false, false, false, false, false, true}));
    const std::string folder = fn_sTaskFolder(task);

    fn_vRestart(); // the store saves open tasks when it goes
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    EXPECT_EQ(fn_vVodBits(*m_pStore, task), vod);
    EXPECT_EQ(fn_vTorrentBits(*m_pStore, task), torrent);
    EXPECT_EQ(fn_sTaskFolder(task), folder);
    EXPECT_EQ(fn_vStateNames(task).size(), 1u);

    // The tail of the first RealMedia file is known from the start of a resume.
    PlaybackWindow window;
    ASSERT_TRUE(m_pStore->fn_bGetWindow(task.info.nTaskKey, window));
    // Counted in 8192-byte VOD pieces over the whole task: 200001 / 8192 is about 24.4, so 25; the
    // tail starts 3 × 4 = 12 pieces earlier, at 13.
    EXPECT_EQ(window.nEndPiece, 25); // ceil(200001 / 8192)
    EXPECT_EQ(window.nTailStart, 25 - 3 * 4);
    EXPECT_FLOAT_EQ(window.fBitRate, 500000.0f);
}

TEST_F(StoreTest, LostTaskFileRestartsTheTaskFromZero) {
    const TestTask task = fn_cSmallTask(3);
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    fn_vWriteVodPieces(task, 0, 5);
    EXPECT_FLOAT_EQ(m_pStore->fn_fProgress(task.info.nTaskKey), 100.0f);
    const std::string folder = fn_sTaskFolder(task);
    fn_vRestart();
    // The file is removed while the restarted store has the task closed, so the next open finds it
    // missing.
    ASSERT_EQ(::unlink((folder + "dir/part2.rm").c_str()), 0);

    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    // A missing file discards all saved progress, including the marks for pieces lying only in
    // part1.bin.
    EXPECT_EQ(fn_vVodBits(*m_pStore, task), std::vector<bool>(6, false));
    EXPECT_EQ(fn_vTorrentBits(*m_pStore, task), std::vector<bool>(3, false));
    // The open re-creates the missing file empty instead of failing.
    EXPECT_EQ(std::filesystem::file_size(folder + "dir/part2.rm"), 0u);
    EXPECT_EQ(m_pStore->fn_pReadPiece(task.info.nTaskKey, 0, 8192), nullptr);
}

TEST_F(StoreTest, TasksMadeInTheSameInstantGetTheirOwnFoldersAndStateFiles) {
    // With the clock frozen and a fresh store, all three tasks are created at the same instant, so
    // the time alone cannot set their folders and state files apart.
    fn_vFreezeClock();
    fn_vRestart();
    std::vector<std::string> folders;
    std::vector<std::string> names;
    for (int32_t key = 10; key < 13; ++key) {
        const TestTask task = fn_cSmallTask(key);
        ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
        folders.push_back(fn_sTaskFolder(task));
        ASSERT_EQ(fn_vStateNames(task).size(), 1u);
        names.push_back(fn_vStateNames(task).front());
    }
    for (size_t i = 0; i < folders.size(); ++i) {
        EXPECT_TRUE(std::filesystem::is_directory(folders[i]));
        for (size_t j = 0; j < i; ++j) {
            EXPECT_NE(folders[i], folders[j]);
            EXPECT_NE(names[i], names[j]);
        }
    }
}

TEST_F(StoreTest, StateFileCutShortAtAnyLengthReadsAsAbsent) {
    const TestTask task = fn_cSmallTask(4);
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    fn_vWriteVodPieces(task, 0, 3);
    m_pStore->fn_vCloseTask(task.info);
    const std::string name = fn_vStateNames(task).front();
    const std::vector<uint8_t> whole = fn_vReadFileBytes(fn_sMedia() + name);
    // A 276-byte header, two 4-byte counts, one torrent byte and one VOD byte.
    ASSERT_EQ(whole.size(), 286u);

    // Every prefix from empty to one byte short must read as no state at all, yet the task keeps
    // its one state name instead of gaining a second file.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        m_cDir.fn_sWrite(
            "media/" + name,
            std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
        ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info)) << cut;
        EXPECT_EQ(fn_vVodBits(*m_pStore, task), std::vector<bool>(6, false)) << cut;
        EXPECT_EQ(fn_vTorrentBits(*m_pStore, task), std::vector<bool>(3, false)) << cut;
        EXPECT_EQ(fn_vStateNames(task), std::vector<std::string>{name}) << cut;
        m_pStore->fn_vCloseTask(task.info);
    }
    // The whole file still resumes the task.
    m_cDir.fn_sWrite("media/" + name, whole);
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    EXPECT_EQ(fn_vVodBits(*m_pStore, task),
              (std::vector<bool>{true, true, true, true, false, false}));
}

TEST_F(StoreTest, ResumeChecksPiecesSavedWrittenButNotYetChecked) {
    const TestTask task = fn_cSmallTask(5);
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    fn_vWriteVodPieces(task, 0, 5);
    m_pStore->fn_vCloseTask(task.info);
    const std::string folder = fn_sTaskFolder(task);
    const std::string state = fn_sMedia() + fn_vStateNames(task).front();
    // As if saved before the check: every VOD piece, no torrent piece; and the
    // second torrent piece's bytes damaged on disk.
    std::vector<uint8_t> bytes = fn_vReadFileBytes(state);
    // Byte 284 (276 + 4 + 4) is the torrent bitmap; zeroing it marks no torrent piece while the
    // VOD byte at 285 still marks all six.
    bytes[284] = 0x00;
    // The test directory's prefix is stripped because fn_sWrite takes a path relative to it.
    m_cDir.fn_sWrite(state.substr(m_cDir.fn_sPath().size()), bytes);
    std::vector<uint8_t> first = fn_vReadFileBytes(folder + "part1.bin");
    // Byte 17000 lies in torrent piece 1 (16384..32767) and in VOD piece 2 (16384..24575).
    first[17000] ^= 0x40;
    m_cDir.fn_sWrite(folder.substr(m_cDir.fn_sPath().size()) + "part1.bin", first);

    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    m_pStore->fn_vDrainQueue();
    // Pieces 0 and 2 pass the check made on resume and are marked; piece 1 fails and is counted
    // once.
    EXPECT_EQ(fn_vTorrentBits(*m_pStore, task), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(m_pStore->fn_nHashFailures(task.info.nTaskKey), 1u);
    // The damaged piece's VOD pieces are fetched again once the engine takes the failure.
    std::vector<BTVODFailedPiece> failed;
    m_pStore->fn_vTakeFailedPieces(task.info.nTaskKey, failed);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].nPiece, 1u);
    // Taking the failure clears VOD pieces 2 and 3, the two in torrent piece 1; 0, 1, 4 and 5 stay
    // marked.
    EXPECT_EQ(fn_vVodBits(*m_pStore, task),
              (std::vector<bool>{true, true, false, false, true, true}));
}

TEST_F(StoreTest, LeftoverOfAnInterruptedSaveDoesNotDisturbTheResume) {
    const TestTask task = fn_cSmallTask(6);
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    fn_vWriteVodPieces(task, 0, 1);
    m_pStore->fn_vCloseTask(task.info);
    const std::string name = fn_vStateNames(task).front();
    // A save cut off by a crash leaves only its temporary file behind.
    m_cDir.fn_sWrite("media/" + name + ".tmp", {1, 2, 3});
    m_cDir.fn_sWrite("media/VODTask.index.tmp", {4, 5});
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    // VOD pieces 0 and 1, written before the close, make up torrent piece 0.
    EXPECT_EQ(fn_vTorrentBits(*m_pStore, task), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(fn_vStateNames(task), std::vector<std::string>{name});
}
