// Durability of the store: what a resume finds marked complete is checked before it
// is served, and a process killed while it writes at full speed leaves a state that
// marks only pieces whose bytes are in the files.
#include "StoreTestSupport.h"
#include "TestWait.h"

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
TestTask fn_cSmallTask(int32_t key) {
    // 3 torrent pieces of 16 KiB; VOD piece 2 spans the two files.
    return fn_cMakeTask(key, 16384, {{"part1.bin", 20000}, {"part2.rm", 25000}}, 31);
}

// Served bytes of a read, or nothing.
std::vector<uint8_t> fn_vServed(CBTVODLFS& store, int32_t key, int64_t offset, int32_t length) {
    CBTVODPieceMessage* message = store.fn_pReadPiece(key, offset, length);
    if (!message)
        return {};
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::vector<uint8_t> bytes;
    if (message->fn_bGetData(data, size))
        bytes.assign(data, data + size);
    message->fn_vRelease();
    return bytes;
}

std::vector<uint8_t> fn_vSlice(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    return std::vector<uint8_t>(bytes.begin() + static_cast<long>(from),
                                bytes.begin() + static_cast<long>(to));
}

// A clock that runs ahead by a second at every look, so that every chance to save
// the state is taken.
class CRushingClock : public CTimeSource {
public:
    int64_t fn_nNowMicros() override { return m_nMicros += 1000000; }

private:
    std::atomic<int64_t> m_nMicros{1000000};
};

// The torrent pieces a state file marks complete (284-byte header, then the bitmap).
std::vector<uint32_t> fn_vMarkedPieces(const std::vector<uint8_t>& state, uint32_t pieces) {
    std::vector<uint32_t> marked;
    for (uint32_t i = 0; i < pieces && 284 + i / 8 < state.size(); ++i)
        if (state[284 + i / 8] & (0x80u >> (i % 8)))
            marked.push_back(i);
    return marked;
}
} // namespace

TEST_F(StoreTest, ResumedPieceWhoseBytesWereLostIsClearedNotServed) {
    const TestTask task = fn_cSmallTask(1);
    const int32_t key = task.info.nTaskKey;
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    fn_vWriteVodPieces(task, 0, 5);
    ASSERT_EQ(fn_vTorrentBits(*m_pStore, task), std::vector<bool>(3, true));
    m_pStore.reset();
    // As after a power loss that kept the state file but not all the data: the
    // second torrent piece reads as zeros.
    const std::string folder = fn_sTaskFolder(task);
    std::vector<uint8_t> first = fn_vReadFileBytes(folder + "part1.bin");
    std::fill(first.begin() + 16384, first.end(), 0);
    m_cDir.fn_sWrite(folder.substr(m_cDir.fn_sPath().size()) + "part1.bin", first);

    fn_vRestart();
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    m_pStore->fn_vDrainQueue();
    EXPECT_EQ(fn_vServed(*m_pStore, key, 0, 8192), fn_vSlice(task.data, 0, 8192));
    EXPECT_TRUE(fn_vServed(*m_pStore, key, 16384, 8192).empty());
    EXPECT_TRUE(fn_vServed(*m_pStore, key, 16384, 8192).empty()) << "asked again";
    EXPECT_EQ(fn_vTorrentBits(*m_pStore, task), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(fn_vVodBits(*m_pStore, task),
              (std::vector<bool>{true, true, false, false, true, true}));
    EXPECT_EQ(m_pStore->fn_nHashFailures(key), 1u);
    EXPECT_EQ(fn_vServed(*m_pStore, key, 32768, 8192), fn_vSlice(task.data, 32768, 40960));

    // The taken-back mark is gone from the state file as well.
    const std::vector<uint8_t> state = fn_vReadFileBytes(fn_sMedia() + fn_vStateNames(task).back());
    EXPECT_EQ(fn_vMarkedPieces(state, 3), (std::vector<uint32_t>{0, 2}));
    // Fetched again, the piece is whole and served.
    fn_vWriteVodPieces(task, 2, 3);
    EXPECT_EQ(fn_vServed(*m_pStore, key, 16384, 8192), fn_vSlice(task.data, 16384, 24576));
}

TEST_F(StoreTest, SameTorrentUnderASecondTaskKeyIsRefused) {
    const TestTask task = fn_cSmallTask(2);
    BTVODTaskInfo second = task.info;
    second.nTaskKey = 3;
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    fn_vWriteVodPieces(task, 0, 5);
    const std::string folder = fn_sTaskFolder(task);
    const std::string local = m_cDir.fn_sWrite("local.rm", task.data);
    BTVODTaskInfo published = second;
    published.vFiles = {{static_cast<int32_t>(task.data.size()), "local.rm"}};

    testing::internal::CaptureStdout();
    EXPECT_FALSE(m_pStore->fn_bOpenTask(second));
    EXPECT_FALSE(m_pStore->fn_bPublishFile(local, published));
    m_pStore->fn_vDeleteTask(second, true);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("task 3 refused: its torrent is open already as task 2"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("task 3 not deleted: its torrent is open as task 2"), std::string::npos)
        << printed;

    // The first task lost nothing: files, state and service.
    EXPECT_TRUE(fn_bFileExists(folder + "part1.bin"));
    EXPECT_TRUE(fn_bFileExists(folder + "part2.rm"));
    EXPECT_EQ(fn_vStateNames(task).size(), 1u);
    EXPECT_EQ(fn_vServed(*m_pStore, task.info.nTaskKey, 0, 8192), fn_vSlice(task.data, 0, 8192));
    EXPECT_TRUE(fn_vServed(*m_pStore, second.nTaskKey, 0, 8192).empty());

    // Once the first is closed the torrent opens under the other key, where it was.
    m_pStore->fn_vCloseTask(task.info);
    ASSERT_TRUE(m_pStore->fn_bOpenTask(second));
    EXPECT_EQ(fn_vServed(*m_pStore, second.nTaskKey, 0, 8192), fn_vSlice(task.data, 0, 8192));
}

TEST_F(StoreTest, KilledWhileWritingAtFullSpeedEveryMarkedPieceVerifies) {
    // 8 MiB in pieces of 32 KiB, written by a child process that saves its state at
    // every chance and is killed with SIGKILL once a save marks pieces complete.
    constexpr int32_t PIECE = 32768;
    constexpr int32_t TOTAL = 8 << 20;
    const TestTask task =
        fn_cMakeTask(4, PIECE, {{"a.bin", TOTAL / 3}, {"b.rm", TOTAL - TOTAL / 3}}, 5);
    const std::string media = fn_sMedia();
    m_pStore.reset();

    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        CRushingClock clock;
        CTimeService::fn_pGet()->fn_vSetSource(&clock);
        CBTVODLFS store;
        store.fn_vInit(media);
        if (!store.fn_bOpenTask(task.info))
            ::_exit(2);
        for (int64_t at = 0; at < TOTAL; at += 8192) {
            while (store.fn_nPendingWrites() > 512)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            CBTVODPieceMessage* message = fn_pPieceMessage(task, at, 8192);
            store.fn_vQueueWrite(task.info.nTaskKey, message);
            message->fn_vRelease();
        }
        store.fn_vDrainQueue();
        // Killed here at the latest; never ends on its own within the test's wait.
        std::this_thread::sleep_for(std::chrono::seconds(60));
        ::_exit(3);
    }
    auto marked = [&] {
        const std::vector<std::string> names = fn_vStateNames(task);
        return names.empty() ? std::vector<uint32_t>()
                             : fn_vMarkedPieces(fn_vReadFileBytes(media + names.back()),
                                                static_cast<uint32_t>(task.info.nPieceCount));
    };
    const bool saved = fn_bWaitFor([&] { return marked().size() >= 8; }, 30000);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(saved) << "the writer saved no complete piece in time";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped before it was killed";

    // Every piece the state marks complete holds its bytes, read straight from the
    // files; the resumed store serves them all.
    const std::vector<uint32_t> complete = marked();
    ASSERT_FALSE(complete.empty());
    const std::string folder = fn_sTaskFolder(task);
    std::vector<uint8_t> files = fn_vReadFileBytes(folder + "a.bin");
    const std::vector<uint8_t> second = fn_vReadFileBytes(folder + "b.rm");
    files.insert(files.end(), second.begin(), second.end());
    for (uint32_t piece : complete) {
        const size_t at = size_t{piece} * PIECE;
        ASSERT_LE(at + PIECE, files.size()) << piece;
        EXPECT_EQ(fn_vSlice(files, at, at + PIECE), fn_vSlice(task.data, at, at + PIECE)) << piece;
    }
    fn_vRestart();
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    for (uint32_t piece : complete)
        EXPECT_EQ(fn_vServed(*m_pStore, task.info.nTaskKey, int64_t{piece} * PIECE, 8192),
                  fn_vSlice(task.data, size_t{piece} * PIECE, size_t{piece} * PIECE + 8192))
            << piece;
    EXPECT_EQ(m_pStore->fn_nHashFailures(task.info.nTaskKey), 0u);
}
