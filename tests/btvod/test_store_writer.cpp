// The writer thread: pieces across file boundaries, pieces off the VOD grid,
// SHA-1 checks of complete torrent pieces, periodic saves, and reading pieces back.
#include "CSha1.h"
#include "StoreTestSupport.h"

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {
// 45000 bytes: torrent pieces 0..16383, 16384..32767 and 32768..44999, each of 2 VOD pieces; VOD
// piece 5 holds 40960..44999, 4040 bytes.
TestTask fn_cSmallTask(int32_t key) {
    // 3 torrent pieces of 16 KiB; VOD piece 2 (16384..24575) spans the two files.
    return fn_cMakeTask(key, 16384, {{"part1.bin", 20000}, {"part2.rm", 25000}}, 21);
}

// Files may not grow past the limit (writes past it fail) while the object lives.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes) : m_nBytes(bytes) {}
    // Restores the saved limits and the earlier SIGXFSZ handler only when fn_bSet took effect, so
    // a failed or skipped set leaves both alone.
    ~CFileSizeLimit() {
        if (m_bSet) {
            setrlimit(RLIMIT_FSIZE, &m_cSaved);
            std::signal(SIGXFSZ, m_pPrevious);
        }
    }
    // Not copyable: two copies would each restore the saved state when destroyed.
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

    // Saves the current limits first so the destructor can put them back; fails with nothing
    // changed if they cannot be read.
    bool fn_bSet() {
        if (getrlimit(RLIMIT_FSIZE, &m_cSaved) != 0)
            return false;
        // Only the soft limit is lowered; the hard limit stays as saved, so the soft one may be
        // raised back later.
        struct rlimit limit = m_cSaved;
        limit.rlim_cur = m_nBytes;
        // SIGXFSZ is ignored before the limit applies, so a write past the limit fails with EFBIG
        // instead of ending the test process.
        m_pPrevious = std::signal(SIGXFSZ, SIG_IGN);
        m_bSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        if (!m_bSet)
            std::signal(SIGXFSZ, m_pPrevious);
        return m_bSet;
    }

private:
    rlim_t m_nBytes;
    struct rlimit m_cSaved {};
    void (*m_pPrevious)(int) = SIG_DFL;
    bool m_bSet = false;
};

std::vector<uint8_t> fn_vSlice(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    return std::vector<uint8_t>(bytes.begin() + static_cast<long>(from),
                                bytes.begin() + static_cast<long>(to));
}
} // namespace

TEST_F(StoreTest, PieceAcrossTwoFilesIsWrittenInBothParts) {
    const TestTask task = fn_cSmallTask(1);
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    const std::string folder = fn_sTaskFolder(task);
    // VOD piece 2 is 16384..24575: 3616 bytes at the end of part1.bin, then 4576 at the start of
    // part2.rm.
    fn_vWriteVodPieces(task, 2, 2);
    EXPECT_EQ(fn_vVodBits(*m_pStore, task),
              (std::vector<bool>{false, false, true, false, false, false}));
    const std::vector<uint8_t> first = fn_vReadFileBytes(folder + "part1.bin");
    const std::vector<uint8_t> second = fn_vReadFileBytes(folder + "part2.rm");
    // part1.bin has its full 20000 bytes but part2.rm only 24576 - 20000, so the files are not
    // grown ahead of the data.
    ASSERT_EQ(first.size(), 20000u);
    ASSERT_EQ(second.size(), 24576u - 20000u);
    EXPECT_EQ(fn_vSlice(first, 16384, 20000), fn_vSlice(task.data, 16384, 20000));
    EXPECT_EQ(second, fn_vSlice(task.data, 20000, 24576));
}

TEST_F(StoreTest, PieceWhoseSecondPartCannotBeWrittenIsNotMarked) {
    const TestTask task = fn_cSmallTask(2);
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    // Files may not grow past 19000 bytes: the part in the first file fails.
    {
        // The write to part1.bin would reach 20000, past the 19000 limit; the limit ends with this
        // block, so it covers only this write.
        CFileSizeLimit limit(19000);
        ASSERT_TRUE(limit.fn_bSet());
        fn_vWriteVodPieces(task, 2, 2);
    }
    // A piece is marked only when every one of its parts was written.
    EXPECT_EQ(fn_vVodBits(*m_pStore, task), std::vector<bool>(6, false));

    // Without the limit the same piece is written and marked, so the failure left nothing blocking
    // it.
    fn_vWriteVodPieces(task, 2, 2);
    EXPECT_EQ(fn_vVodBits(*m_pStore, task),
              (std::vector<bool>{false, false, true, false, false, false}));
}

TEST_F(StoreTest, OnlyVodPiecesAMessageCoversWholeAreMarked) {
    const TestTask task = fn_cSmallTask(3);
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    struct Case {
        int64_t offset;
        size_t length;
        std::vector<bool> marked;
    };
    // Marks add up across the cases: each row gives the bitmap after its write on top of the
    // earlier ones.
    const Case cases[] = {
        {0, 20000, {true, true, false, false, false, false}},   // two and a part
        {8292, 16384, {true, true, true, false, false, false}}, // off the grid: piece 2 only
        {32768, 12232, {true, true, true, false, true, true}},  // to the end, short last piece
        {24576, 8191, {true, true, true, false, true, true}},   // one byte short
        {24576, 8192, {true, true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        fn_vWrite(task, c.offset, c.length);
        EXPECT_EQ(fn_vVodBits(*m_pStore, task), c.marked) << c.offset << "+" << c.length;
    }
    // Progress reaches 100 only after the last case fills VOD piece 3.
    EXPECT_FLOAT_EQ(m_pStore->fn_fProgress(task.info.nTaskKey), 100.0f);
}

TEST_F(StoreTest, MalformedMessagesChangeNothing) {
    const TestTask task = fn_cSmallTask(4);
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    // Payloads shorter than index and begin, and offsets past the task's data.
    for (const std::vector<uint8_t>& payload :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0},
          std::vector<uint8_t>{0, 0, 0, 3, 0, 0, 0, 0, 1, 2, 3}, // index 3 of 3 pieces
          std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1}}) {
        // Each payload is wrapped by hand as a piece packet, so the store receives it exactly as
        // given.
        CBTVODPacket* packet = CBTVODPacket::fn_pCreate();
        ASSERT_NE(packet, nullptr);
        packet->fn_rCont().fn_vSetId(BTVOD_PACKET_PIECE);
        packet->fn_pContent()->fn_bAppendBytes(payload.data(), payload.size());
        CBTVODPieceMessage* message = CBTVODPieceMessage::fn_pCreate();
        message->fn_vAdoptPacket(packet, task.info.nPieceLength);
        packet->fn_vRelease();
        m_pStore->fn_vQueueWrite(task.info.nTaskKey, message);
        message->fn_vRelease();
    }
    // Waits until the writer has handled every queued message before the checks.
    m_pStore->fn_vDrainQueue();
    EXPECT_EQ(fn_vVodBits(*m_pStore, task), std::vector<bool>(6, false));
    // No failure is counted either, so none of these reached the hash check.
    EXPECT_EQ(m_pStore->fn_nHashFailures(task.info.nTaskKey), 0u);
}

TEST_F(StoreTest, CorruptTorrentPieceIsClearedCountedAndNeverServed) {
    const TestTask task = fn_cSmallTask(5);
    TestTask corrupt = task;
    // Byte 9000 lies in VOD piece 1 (8192..16383), so torrent piece 0 turns out wrong once both
    // its VOD pieces are in.
    corrupt.data[9000] ^= 0x01; // inside VOD piece 1 of torrent piece 0
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    fn_vWriteVodPieces(task, 0, 0);
    fn_vWriteVodPieces(corrupt, 1, 1);
    // The check runs when the second VOD piece completes torrent piece 0; the piece is counted,
    // left unmarked and not served.
    EXPECT_EQ(m_pStore->fn_nHashFailures(task.info.nTaskKey), 1u);
    EXPECT_FALSE(m_pStore->fn_bHasTorrentPiece(task.info.nTaskKey, 0));
    EXPECT_EQ(m_pStore->fn_pReadPiece(task.info.nTaskKey, 0, 8192), nullptr);
    // Until the engine takes the failure, a late copy is not written: the engine
    // would not know who sent the bytes on disk.
    fn_vWriteVodPieces(task, 1, 1);
    EXPECT_EQ(m_pStore->fn_nHashFailures(task.info.nTaskKey), 1u);
    EXPECT_FALSE(m_pStore->fn_bHasTorrentPiece(task.info.nTaskKey, 0)) << "late copy ignored";
    EXPECT_EQ(fn_vVodBits(*m_pStore, task),
              (std::vector<bool>{true, true, false, false, false, false}))
        << "marked until the failure is taken";
    // Starts with one element: the size is 1 afterwards only if the take replaces the contents
    // instead of appending.
    std::vector<BTVODFailedPiece> failed(1);
    m_pStore->fn_vTakeFailedPieces(task.info.nTaskKey, failed);
    EXPECT_EQ(fn_vVodBits(*m_pStore, task), std::vector<bool>(6, false))
        << "both VOD pieces of the piece are fetched again";
    ASSERT_EQ(failed.size(), 1u) << "the engine learns which piece failed";
    EXPECT_EQ(failed[0].nPiece, 0u);
    // The digests are those of the bytes written: right for VOD piece 0, wrong for 1.
    ASSERT_EQ(failed[0].vVodDigests.size(), 2u);
    BTVODPieceDigest right0, right1;
    // SHA-1 of the right bytes of each 8192-byte VOD piece, to compare with the digests of what
    // was written.
    CSha1::fn_vDigest(task.data.data(), 8192, right0.data());
    CSha1::fn_vDigest(task.data.data() + 8192, 8192, right1.data());
    EXPECT_EQ(failed[0].vVodDigests[0], right0);
    EXPECT_NE(failed[0].vVodDigests[1], right1);
    // The first take removed the failure, so this one returns an empty vector.
    m_pStore->fn_vTakeFailedPieces(task.info.nTaskKey, failed);
    EXPECT_TRUE(failed.empty()) << "once";
    std::vector<BTVODPieceDigest> digests;
    // Digests are given only for a complete torrent piece, and the take cleared piece 0.
    EXPECT_FALSE(m_pStore->fn_bGetVodDigests(task.info.nTaskKey, 0, digests)) << "not complete";

    // Rewritten after the take, both VOD pieces pass the check, and the failure count stays 1.
    fn_vWriteVodPieces(task, 0, 1);
    EXPECT_EQ(m_pStore->fn_nHashFailures(task.info.nTaskKey), 1u);
    EXPECT_TRUE(m_pStore->fn_bHasTorrentPiece(task.info.nTaskKey, 0));
    ASSERT_TRUE(m_pStore->fn_bGetVodDigests(task.info.nTaskKey, 0, digests));
    EXPECT_EQ(digests, (std::vector<BTVODPieceDigest>{right0, right1}));
    // VOD piece 1 is served with the good bytes, not the corrupt ones first written.
    CBTVODPieceMessage* served = m_pStore->fn_pReadPiece(task.info.nTaskKey, 8192, 8192);
    ASSERT_NE(served, nullptr);
    const uint8_t* data = nullptr;
    size_t length = 0;
    ASSERT_TRUE(served->fn_bGetData(data, length));
    EXPECT_EQ(std::vector<uint8_t>(data, data + length), fn_vSlice(task.data, 8192, 16384));
    served->fn_vRelease();
}

TEST_F(StoreTest, TorrentsWithoutPieceHashesSkipTheCheck) {
    for (bool allZero : {true, false}) {
        TestTask task = fn_cSmallTask(allZero ? 6 : 7);
        // Both a null hash string and one of 60 zero bytes, 20 for each of the 3 pieces, leave the
        // check off, so the flipped byte in piece 0 is marked.
        task.info.pPieceHashes = allZero ? std::make_shared<const std::string>(60, '\0') : nullptr;
        TestTask corrupt = task;
        corrupt.data[100] ^= 0xFF;
        ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
        fn_vWriteVodPieces(corrupt, 0, 1);
        EXPECT_TRUE(m_pStore->fn_bHasTorrentPiece(task.info.nTaskKey, 0)) << allZero;
        EXPECT_EQ(m_pStore->fn_nHashFailures(task.info.nTaskKey), 0u);
    }
}

TEST_F(StoreTest, ReadPieceServesCompleteTorrentPiecesOnly) {
    const TestTask task = fn_cSmallTask(8);
    const int32_t key = task.info.nTaskKey;
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    // Torrent pieces 0 (VOD 0, 1) and 2 (VOD 4, 5) are complete; piece 1, 16384..32767, is
    // missing.
    fn_vWriteVodPieces(task, 0, 1);
    fn_vWriteVodPieces(task, 4, 5);
    struct Case {
        int64_t offset;
        int32_t length;
        size_t served; // 0: none
    };
    // 12000 + 4384 ends at 16384, inside piece 0; 40960 + 8192 is clipped to 45000 - 40960 = 4040;
    // reads at the end, with a negative offset, a zero or negative length, or above
    // MAX_READ_LENGTH serve nothing.
    const Case cases[] = {
        {0, 8192, 8192},
        {8192, 8192, 8192},
        {12000, 4384, 4384},
        {12000, 8192, 0}, // runs into the missing torrent piece 1
        {16384, 8192, 0},
        {40960, 8192, 4040}, // clipped at the end of the data
        {45000, 10, 0},
        {-1, 10, 0},
        {0, 0, 0},
        {0, -5, 0},
        {32768, CBTVODLFS::MAX_READ_LENGTH + 1, 0},
    };
    for (const Case& c : cases) {
        CBTVODPieceMessage* message = m_pStore->fn_pReadPiece(key, c.offset, c.length);
        if (c.served == 0) {
            EXPECT_EQ(message, nullptr) << c.offset << "+" << c.length;
            if (message)
                message->fn_vRelease();
            continue;
        }
        ASSERT_NE(message, nullptr) << c.offset << "+" << c.length;
        int64_t offset = -1;
        const uint8_t* data = nullptr;
        size_t length = 0;
        ASSERT_TRUE(message->fn_bGetOffset(offset));
        ASSERT_TRUE(message->fn_bGetData(data, length));
        // The message reports the requested offset, even when its data was clipped.
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(std::vector<uint8_t>(data, data + length),
                  fn_vSlice(task.data, static_cast<size_t>(c.offset),
                            static_cast<size_t>(c.offset) + c.served));
        EXPECT_EQ(message->fn_pGetPacket()->fn_rCont().fn_nId(), BTVOD_PACKET_PIECE);
        message->fn_vRelease();
    }
    EXPECT_EQ(m_pStore->fn_pReadPiece(99, 0, 8192), nullptr);
}

TEST_F(StoreTest, FileCutShortOnTheDiskServesNothingRatherThanFewerBytes) {
    const TestTask task = fn_cSmallTask(12);
    const int32_t key = task.info.nTaskKey;
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    fn_vWriteVodPieces(task, 0, 5);
    // part2.rm holds the task's bytes 20000..45000; keep only up to 22000.
    ASSERT_EQ(::truncate((fn_sTaskFolder(task) + "part2.rm").c_str(), 2000), 0);
    struct Case {
        int64_t offset;
        int32_t length;
        size_t served; // 0: none
    };
    const Case cases[] = {
        {0, 8192, 8192},     {16384, 3616, 3616}, // up to the end of part1.bin
        {16384, 5616, 5616},                      // and what is left of part2.rm
        {16384, 5617, 0},                         // one byte more
        {20000, 8192, 0},    {40960, 8192, 0},    // clipped at the end of the data, all of it gone
    };
    for (const Case& c : cases) {
        CBTVODPieceMessage* message = m_pStore->fn_pReadPiece(key, c.offset, c.length);
        size_t length = 0;
        const uint8_t* data = nullptr;
        // length stays 0 when no message comes back, so a served of 0 covers both no message and
        // an empty one.
        if (message) {
            EXPECT_TRUE(message->fn_bGetData(data, length));
        }
        // A read one byte past 22000, as with 16384 + 5617, must serve nothing rather than the
        // 5616 bytes that remain.
        EXPECT_EQ(length, c.served) << c.offset << "+" << c.length;
        if (message)
            message->fn_vRelease();
    }
}

TEST_F(StoreTest, ReadsAndStatusRunWhileTasksAreWrittenClosedAndReopened) {
    const TestTask task = fn_cSmallTask(13);
    const int32_t key = task.info.nTaskKey;
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    // stop ends the readers and wrong counts served bytes that differ from the task's; both are
    // shared by two threads.
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    auto reader = [&] {
        for (int round = 0; !stop; ++round) {
            // Offsets step by 8192 and wrap below 45000, so over the rounds they drift off the VOD
            // grid: round 6 gives 49152 % 45000 = 4152.
            const int64_t offset = (round * 8192) % 45000;
            CBTVODPieceMessage* message = m_pStore->fn_pReadPiece(key, offset, 8192);
            // No message is allowed, as the task may be closed or not yet written; only bytes
            // actually served are checked.
            if (message) {
                const uint8_t* data = nullptr;
                size_t length = 0;
                if (!message->fn_bGetData(data, length) ||
                    std::vector<uint8_t>(data, data + length) !=
                        fn_vSlice(task.data, static_cast<size_t>(offset),
                                  static_cast<size_t>(offset) + length))
                    ++wrong;
                message->fn_vRelease();
            }
            // The results are discarded; the calls run only to share the store with the writes and
            // reopens.
            int32_t nearPercent = 0, farPercent = 0;
            (void)m_pStore->fn_bBufferStatus({key, 20000, 25000, "", "part2.rm"}, 0, nearPercent,
                                             farPercent);
            (void)m_pStore->fn_fProgress(key);
        }
    };
    std::thread first(reader), second(reader);
    // Each round writes the whole task, closes it and reopens it while both readers keep going.
    for (int round = 0; round < 20; ++round) {
        fn_vWriteVodPieces(task, 0, 5);
        m_pStore->fn_vCloseTask(task.info);
        EXPECT_TRUE(m_pStore->fn_bOpenTask(task.info));
    }
    stop = true;
    first.join();
    second.join();
    // Mismatches from either thread are checked only after both have joined.
    EXPECT_EQ(wrong, 0) << "a read served other bytes than the task's";
    EXPECT_EQ(fn_vTorrentBits(*m_pStore, task), std::vector<bool>(3, true));
    EXPECT_EQ(m_pStore->fn_nHashFailures(key), 0u);
}

TEST_F(StoreTest, WritesForATaskThatIsNotOpenAreDropped) {
    const TestTask task = fn_cSmallTask(9);
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    m_pStore->fn_vCloseTask(task.info);
    // These writes come while the task is closed, so the reopen finds nothing marked.
    fn_vWriteVodPieces(task, 0, 5);
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    EXPECT_EQ(fn_vVodBits(*m_pStore, task), std::vector<bool>(6, false));
}

TEST_F(StoreTest, StateIsSavedWhilePiecesArriveEveryTwoSeconds) {
    fn_vFreezeClock();
    const TestTask task = fn_cSmallTask(10);
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    const std::string state = fn_sMedia() + fn_vStateNames(task).front();
    // The state file ends with the VOD bitmap, one byte for 6 pieces, lowest piece in the highest
    // bit.
    auto savedVodByte = [&] { return fn_vReadFileBytes(state).back(); };
    fn_vWriteVodPieces(task, 0, 0);
    EXPECT_EQ(savedVodByte(), 0x00) << "saved again within two seconds";
    // 2100 ms passes the two-second period, so the next write saves both marks: pieces 0 and 3
    // give 0x80 | 0x10 = 0x90.
    m_cClock.fn_vAdvanceMillis(2100);
    fn_vWriteVodPieces(task, 3, 3);
    EXPECT_EQ(savedVodByte(), 0x90);
}

TEST_F(StoreTest, RunCutShortByTheDiskMarksOnlyPiecesWrittenWhole) {
    const TestTask task = fn_cSmallTask(11);
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    const std::string folder = fn_sTaskFolder(task);
    // One message over all six VOD pieces is written as one run; the first file may
    // not grow past 19000 bytes, which stops the run inside piece 2.
    {
        // The run covers 0..44999; part1.bin may not pass 19000 bytes, so the run stops inside VOD
        // piece 2 (16384..24575).
        CFileSizeLimit limit(19000);
        ASSERT_TRUE(limit.fn_bSet());
        fn_vWrite(task, 0, task.data.size());
    }
    // VOD pieces 0 and 1 were written whole before the stop, so they stay marked and complete
    // torrent piece 0.
    EXPECT_EQ(fn_vVodBits(*m_pStore, task),
              (std::vector<bool>{true, true, false, false, false, false}));
    EXPECT_EQ(fn_vTorrentBits(*m_pStore, task), (std::vector<bool>{true, false, false}));

    // The same run without the limit fills the rest, and every check passes.
    fn_vWrite(task, 0, task.data.size());
    EXPECT_EQ(fn_vVodBits(*m_pStore, task), std::vector<bool>(6, true));
    EXPECT_FLOAT_EQ(m_pStore->fn_fProgress(task.info.nTaskKey), 100.0f);
    EXPECT_EQ(m_pStore->fn_nHashFailures(task.info.nTaskKey), 0u);
    std::vector<uint8_t> stored = fn_vReadFileBytes(folder + "part1.bin");
    const std::vector<uint8_t> second = fn_vReadFileBytes(folder + "part2.rm");
    // The two files laid end to end are exactly the task's bytes.
    stored.insert(stored.end(), second.begin(), second.end());
    EXPECT_EQ(stored, task.data);
}

TEST_F(StoreTest, OverlappingMessagesQueuedTogetherAreEachWrittenOnce) {
    const TestTask task = fn_cSmallTask(12);
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    const std::string folder = fn_sTaskFolder(task);
    // Queued without waiting, so that the writer takes them together: repeated and
    // overlapping pieces, a gap, then the short last piece.
    const std::pair<int64_t, size_t> messages[] = {
        {0, 16384}, {0, 16384}, {8192, 16384}, {8192, 8192}, {40960, 4040}};
    for (const auto& [offset, length] : messages) {
        CBTVODPieceMessage* message = fn_pPieceMessage(task, offset, length);
        // Not drained between messages, so the writer may take all five together.
        m_pStore->fn_vQueueWrite(task.info.nTaskKey, message);
        message->fn_vRelease();
    }
    m_pStore->fn_vDrainQueue();
    EXPECT_EQ(fn_vVodBits(*m_pStore, task),
              (std::vector<bool>{true, true, true, false, false, true}));
    EXPECT_EQ(fn_vTorrentBits(*m_pStore, task), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(m_pStore->fn_nHashFailures(task.info.nTaskKey), 0u);
    EXPECT_EQ(fn_vReadFileBytes(folder + "part1.bin"), fn_vSlice(task.data, 0, 20000));
    const std::vector<uint8_t> second = fn_vReadFileBytes(folder + "part2.rm");
    // part2.rm reaches 25000 because the last piece ends the data at 45000, though the gap inside
    // it was never written.
    ASSERT_EQ(second.size(), 25000u);
    EXPECT_EQ(fn_vSlice(second, 0, 4576), fn_vSlice(task.data, 20000, 24576));
    // Only written ranges are compared: task bytes 20000..24575 at the file's start and
    // 40960..44999 at its end.
    EXPECT_EQ(fn_vSlice(second, 20960, 25000), fn_vSlice(task.data, 40960, 45000));
}
