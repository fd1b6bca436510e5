// The flush step of a state save: the task files are flushed before the state file
// that marks their pieces is replaced, a failed flush keeps the old state file until a
// later flush succeeds, and a save with nothing written since the last one flushes
// nothing.
#include "StoreTestSupport.h"

#include <memory>
#include <mutex>

namespace {
// Stands in for the flush: records each call (the files it was given and the state
// file as it lay on disk at that moment) and answers as told.
struct FlushRecorder {
    std::mutex mxCalls;
    std::string sStatePath;
    bool bSucceed = true;
    std::vector<std::vector<std::string>> vFiles;
    std::vector<std::vector<uint8_t>> vStateSeen;

    bool fn_bFlush(const std::vector<VODTaskFile>& files) {
        std::lock_guard<std::mutex> guard(mxCalls);
        std::vector<std::string> names;
        for (const VODTaskFile& file : files)
            names.push_back(file.sName);
        vFiles.push_back(names);
        vStateSeen.push_back(fn_vReadFileBytes(sStatePath));
        return bSucceed;
    }
    size_t fn_nCalls() {
        std::lock_guard<std::mutex> guard(mxCalls);
        return vFiles.size();
    }
};

// One step of a scenario: move the clock on, write VOD pieces [first, last] and say
// how the flush answers; then what the save must have done.
struct SaveStep {
    const char* sWhat;
    int64_t nAdvanceMillis;
    uint32_t nFirst, nLast;
    bool bFlushSucceeds;
    size_t nFlushCalls;  // calls so far, after the step
    bool bStateReplaced; // whether the state file changed in the step
};
} // namespace

TEST_F(StoreTest, SaveFlushesTheTaskFilesBeforeItReplacesTheStateFile) {
    fn_vFreezeClock();
    // 3 torrent pieces of 16 KiB over two files; VOD piece 2 spans both.
    const TestTask task = fn_cMakeTask(7, 16384, {{"part1.bin", 20000}, {"part2.rm", 25000}}, 11);
    // Shared with the store, which outlives the test body when an assertion fails.
    auto recorder = std::make_shared<FlushRecorder>();
    m_pStore->fn_vSetFileFlush(
        [recorder](const std::vector<VODTaskFile>& files) { return recorder->fn_bFlush(files); });
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    ASSERT_EQ(fn_vStateNames(task).size(), 1u);
    {
        std::lock_guard<std::mutex> guard(recorder->mxCalls);
        recorder->sStatePath = fn_sMedia() + fn_vStateNames(task).front();
    }

    const SaveStep steps[] = {
        {"within the save period: no save", 500, 0, 1, true, 0, false},
        {"period over: flushed, then saved", 2000, 2, 3, true, 1, true},
        {"flush fails: the old state stays", 2500, 4, 4, false, 2, false},
        {"nothing new written, but the failed flush is retried", 2500, 4, 4, true, 3, true},
        {"nothing written since the last save: no flush", 2500, 0, 0, true, 3, false},
    };
    for (const SaveStep& step : steps) {
        SCOPED_TRACE(step.sWhat);
        {
            std::lock_guard<std::mutex> guard(recorder->mxCalls);
            recorder->bSucceed = step.bFlushSucceeds;
        }
        const std::vector<uint8_t> before = fn_vReadFileBytes(recorder->sStatePath);
        const size_t callsBefore = recorder->fn_nCalls();
        m_cClock.fn_vAdvanceMillis(step.nAdvanceMillis);
        fn_vWriteVodPieces(task, step.nFirst, step.nLast);
        const std::vector<uint8_t> after = fn_vReadFileBytes(recorder->sStatePath);

        EXPECT_EQ(recorder->fn_nCalls(), step.nFlushCalls);
        EXPECT_EQ(after != before, step.bStateReplaced);
        std::lock_guard<std::mutex> guard(recorder->mxCalls);
        for (size_t call = callsBefore; call < recorder->vFiles.size(); ++call) {
            EXPECT_EQ(recorder->vFiles[call], (std::vector<std::string>{"part1.bin", "part2.rm"}));
            EXPECT_TRUE(recorder->vStateSeen[call] == before)
                << "the state file was replaced first";
        }
    }
    // What the last successful save marks is in the files.
    fn_vRestart();
    ASSERT_TRUE(m_pStore->fn_bOpenTask(task.info));
    m_pStore->fn_vDrainQueue();
    EXPECT_EQ(fn_vVodBits(*m_pStore, task),
              (std::vector<bool>{true, true, true, true, true, false}));
    EXPECT_EQ(fn_vTorrentBits(*m_pStore, task), (std::vector<bool>{true, true, false}));
}
