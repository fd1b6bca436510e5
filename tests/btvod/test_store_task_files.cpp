// Task files: which descriptors the store accepts, files it cannot open, playable
// files, publishing a local file, and deleting a task.
#include "StoreTestSupport.h"

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {
// Counts every entry below folder, files and folders at any depth, so a refused descriptor can be
// shown to create nothing.
size_t fn_nEntriesIn(const std::string& folder) {
    size_t n = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it)
        ++n;
    return n;
}
} // namespace

TEST_F(StoreTest, DescriptorsTheStoreCannotServeAreRefused) {
    // One 30000-byte file in 16384-byte pieces makes 2 pieces, hence 40 bytes of piece hashes; the
    // short-hash case gives 39.
    const TestTask good = fn_cMakeTask(1, 16384, {{"a.rm", 30000}}, 1);
    struct Case {
        const char* what;
        void (*spoil)(BTVODTaskInfo&);
    };
    const Case cases[] = {
        {"piece length not a multiple of 8192", [](BTVODTaskInfo& i) { i.nPieceLength = 12288; }},
        {"piece length zero", [](BTVODTaskInfo& i) { i.nPieceLength = 0; }},
        {"piece count", [](BTVODTaskInfo& i) { i.nPieceCount = 3; }},
        {"no files", [](BTVODTaskInfo& i) { i.vFiles.clear(); }},
        {"lengths", [](BTVODTaskInfo& i) { i.vFiles[0].nLength = 29999; }},
        {"negative length",
         [](BTVODTaskInfo& i) {
             // Appends a second file whose length is -1.
             i.vFiles.push_back({-1, "b"});
         }},
        {"parent folder", [](BTVODTaskInfo& i) { i.vFiles[0].sPath = "../a.rm"; }},
        {"inner parent", [](BTVODTaskInfo& i) { i.vFiles[0].sPath = "x/../../a.rm"; }},
        {"absolute path", [](BTVODTaskInfo& i) { i.vFiles[0].sPath = "/tmp/a.rm"; }},
        {"empty component", [](BTVODTaskInfo& i) { i.vFiles[0].sPath = "x//a.rm"; }},
        {"empty path", [](BTVODTaskInfo& i) { i.vFiles[0].sPath = ""; }},
        {"short hashes",
         [](BTVODTaskInfo& i) { i.pPieceHashes = std::make_shared<const std::string>(39, 'x'); }},
    };
    // Written outside the media folder, so each spoiled descriptor also has a real file to be
    // refused as a publish.
    const std::string local = m_cDir.fn_sWrite("local.rm", good.data);
    const size_t before = fn_nEntriesIn(fn_sMedia());
    for (const Case& c : cases) {
        BTVODTaskInfo info = good.info;
        c.spoil(info);
        // Open and publish must both refuse, and neither may leave a file or folder in the media
        // folder.
        EXPECT_FALSE(m_pStore->fn_bOpenTask(info)) << c.what;
        EXPECT_FALSE(m_pStore->fn_bPublishFile(local, info)) << c.what;
        EXPECT_EQ(fn_nEntriesIn(fn_sMedia()), before) << c.what;
    }
    // The unspoiled descriptor does add entries, which shows the count would catch a leak.
    EXPECT_TRUE(m_pStore->fn_bOpenTask(good.info));
    EXPECT_GT(fn_nEntriesIn(fn_sMedia()), before);
}

TEST_F(StoreTest, TaskFileThatCanBeNeitherOpenedNorCreatedFailsTheOpen) {
    const TestTask task = fn_cMakeTask(2, 16384, {{"a.bin", 10000}, {"b.rm", 30000}}, 2);
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    const std::string folder = fn_sTaskFolder(task);
    m_pStore->fn_vCloseTask(task.info);
    ASSERT_EQ(::unlink((folder + "b.rm").c_str()), 0);
    // A folder where b.rm should be can neither be opened as the file nor created over.
    std::filesystem::create_directory(folder + "b.rm");

    // After the failed open, every query below answers as for a task that is not open.
    EXPECT_FALSE(m_pStore->fn_bOpenTask(task.info));
    const int32_t key = task.info.nTaskKey;
    PlaybackWindow window;
    EXPECT_FALSE(m_pStore->fn_bGetWindow(key, window));
    EXPECT_EQ(m_pStore->fn_fProgress(key), 0.0f);
    EXPECT_EQ(m_pStore->fn_pReadPiece(key, 0, 100), nullptr);
    std::vector<PlayableFileRecord> files;
    EXPECT_FALSE(m_pStore->fn_bGetPlayableFiles(files, key));
    fn_vWriteVodPieces(task, 0, 1);
    uint8_t bytes[4] = {};
    uint32_t length = sizeof bytes;
    // length goes in as the buffer size, 4, and comes back 0 because no open task has a bitmap to
    // report.
    m_pStore->fn_vGetTorrentPieceBitmap(key, bytes, length);
    EXPECT_EQ(length, 0u);
    // The task's folder and state are kept for when the file can be opened again.
    EXPECT_EQ(fn_sTaskFolder(task), folder);
    // With the folder gone, the next open can create b.rm again and succeed.
    std::filesystem::remove(folder + "b.rm");
    EXPECT_TRUE(m_pStore->fn_bOpenTask(task.info));
}

TEST_F(StoreTest, PlayableFilesEndInRmOrRmvbExactly) {
    // Offsets are running totals: a.rm 0, then 100, 300, d.rmvb at 600, 1000, sub/f.rm at 1500,
    // grm at 2100; 2800 bytes, one torrent piece.
    const TestTask task = fn_cMakeTask(3, 16384,
                                       {{"a.rm", 100},
                                        {"b.rmvb.txt", 200},
                                        {"c.RM", 300},
                                        {"d.rmvb", 400},
                                        {"e.Rmvb", 500},
                                        {"sub/f.rm", 600},
                                        {"grm", 700}},
                                       3);
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    std::vector<PlayableFileRecord> files;
    ASSERT_TRUE(m_pStore->fn_bGetPlayableFiles(files, task.info.nTaskKey));
    // Only lowercase .rm and .rmvb endings count, so c.RM, e.Rmvb, b.rmvb.txt and grm are left
    // out.
    ASSERT_EQ(files.size(), 3u);
    const std::string folder = fn_sTaskFolder(task);
    struct Expect {
        const char* name;
        int32_t offset, length;
    };
    const Expect expected[] = {{"a.rm", 0, 100}, {"d.rmvb", 600, 400}, {"sub/f.rm", 1500, 600}};
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].sName, expected[i].name);
        EXPECT_EQ(files[i].nOffset, expected[i].offset) << files[i].sName;
        EXPECT_EQ(files[i].nLength, expected[i].length) << files[i].sName;
        EXPECT_EQ(files[i].sFolder, folder);
        EXPECT_EQ(files[i].nTaskKey, task.info.nTaskKey);
        // sName is the path inside the task folder, subfolder included, and the file exists there
        // after the open.
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + files[i].sName));
    }
    EXPECT_FALSE(m_pStore->fn_bGetPlayableFiles(files, 77));
}

TEST_F(StoreTest, PublishingServesALocalFileAsACompleteTask) {
    // 40000 bytes: 3 torrent pieces, the last holding 40000 - 32768 = 7232 bytes.
    const TestTask task = fn_cMakeTask(4, 16384, {{"movie.rm", 40000}}, 4);
    std::filesystem::create_directories(m_cDir.fn_sFile("library"));
    const std::string path = m_cDir.fn_sWrite("library/movie.rm", task.data);

    const TestTask twoFiles = fn_cMakeTask(5, 16384, {{"movie.rm", 20000}, {"b", 20000}}, 4);
    // Publishing accepts a single-file task only.
    EXPECT_FALSE(m_pStore->fn_bPublishFile(path, twoFiles.info));
    EXPECT_FALSE(m_pStore->fn_bPublishFile(m_cDir.fn_sFile("library/absent.rm"), task.info));
    // Same key and name as task, but one byte longer than the file on disk.
    TestTask longer = fn_cMakeTask(4, 16384, {{"movie.rm", 40001}}, 4);
    EXPECT_FALSE(m_pStore->fn_bPublishFile(path, longer.info)) << "size differs from the file";

    ASSERT_TRUE(m_pStore->fn_bPublishFile(path, task.info));
    // A published task is complete at once, with nothing written.
    EXPECT_FLOAT_EQ(m_pStore->fn_fProgress(task.info.nTaskKey), 100.0f);
    // The 8192-byte read from 32768 is clipped at the end of the data, serving the last 7232
    // bytes.
    CBTVODPieceMessage* message = m_pStore->fn_pReadPiece(task.info.nTaskKey, 32768, 8192);
    ASSERT_NE(message, nullptr);
    const uint8_t* data = nullptr;
    size_t length = 0;
    ASSERT_TRUE(message->fn_bGetData(data, length));
    EXPECT_EQ(std::vector<uint8_t>(data, data + length),
              std::vector<uint8_t>(task.data.begin() + 32768, task.data.end()));
    message->fn_vRelease();
    std::vector<PlayableFileRecord> files;
    ASSERT_TRUE(m_pStore->fn_bGetPlayableFiles(files, task.info.nTaskKey));
    ASSERT_EQ(files.size(), 1u);
    // The store serves the file where it lies rather than copying it into the media folder.
    EXPECT_EQ(files[0].sFolder + files[0].sName, path);

    // After a restart the published file resumes, complete, from its own folder.
    fn_vRestart();
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    EXPECT_FLOAT_EQ(m_pStore->fn_fProgress(task.info.nTaskKey), 100.0f);
    // After the restart the task folder is still the file's own folder, and the file is unchanged.
    EXPECT_EQ(fn_sTaskFolder(task), m_cDir.fn_sFile("library/"));
    EXPECT_EQ(fn_vReadFileBytes(path), task.data);
}

TEST_F(StoreTest, DeletingATaskRemovesItsStateAndOptionallyItsFiles) {
    // Different keys, 6 and 7, keep the two rounds apart.
    for (bool deleteFiles : {true, false}) {
        const TestTask task =
            fn_cMakeTask(deleteFiles ? 6 : 7, 16384, {{"a.bin", 10000}, {"x/y/b.rm", 30000}}, 6);
        ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
        // Marking VOD pieces 0 to 4 gives the task progress, so the progress check below shows the
        // deletion dropped it.
        fn_vWriteVodPieces(task, 0, 4);
        const std::string folder = fn_sTaskFolder(task);
        const std::string state = fn_sMedia() + fn_vStateNames(task).front();
        // The state file goes in both rounds; deleteFiles decides only whether the task folder,
        // nested folders included, is removed.
        m_pStore->fn_vDeleteTask(task.info, deleteFiles);
        EXPECT_TRUE(fn_vStateNames(task).empty());
        EXPECT_FALSE(std::filesystem::exists(state));
        EXPECT_EQ(std::filesystem::exists(folder), !deleteFiles);
        EXPECT_EQ(std::filesystem::exists(folder + "x/y/b.rm"), !deleteFiles);
        // A deleted task reports 0 progress, as for an unknown key.
        EXPECT_EQ(m_pStore->fn_fProgress(task.info.nTaskKey), 0.0f);
    }
}

TEST(TaskFilesTest, ManyPartsAreWrittenInOrderAcrossFiles) {
    CTestTempDir dir;
    // More parts than one system call takes, empty ones among them, with the file
    // boundary inside a part.
    std::vector<size_t> lengths;
    std::vector<uint8_t> bytes;
    // Part i holds i % 7 bytes, so every seventh part is empty; each seven parts hold 21 bytes,
    // and 2500 parts make 357 × 21 = 7497 bytes, part 2499 being empty.
    for (size_t i = 0; i < 2500; ++i) {
        lengths.push_back(i % 7);
        for (size_t k = 0; k < i % 7; ++k)
            bytes.push_back(static_cast<uint8_t>(bytes.size() * 31 + 7));
    }
    std::vector<iovec> parts;
    size_t at = 0;
    for (size_t length : lengths) {
        parts.push_back({bytes.data() + at, length});
        at += length;
    }
    std::vector<VODTaskFile> files;
    for (const auto& [name, length] : {std::pair<std::string, int32_t>{"a", 3001}, {"b", 4600}}) {
        CFdHolder fd(::open(dir.fn_sFile(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_TRUE(fd.fn_bIsOpen());
        files.emplace_back(name, length, std::move(fd));
    }
    // Written from offset 100: the first file holds bytes [0, 2901) of the parts.
    EXPECT_EQ(fn_nWriteTaskData(files, 100, parts), bytes.size());
    std::vector<uint8_t> first = fn_vReadFileBytes(dir.fn_sFile("a"));
    ASSERT_EQ(first.size(), 3001u);
    EXPECT_EQ(std::vector<uint8_t>(first.begin() + 100, first.end()),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + 2901));
    // b grows only to 4596 bytes, as far as the data reached.
    EXPECT_EQ(fn_vReadFileBytes(dir.fn_sFile("b")),
              std::vector<uint8_t>(bytes.begin() + 2901, bytes.end()));
}
