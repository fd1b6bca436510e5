// Helpers of the store's tests: task descriptors over known data (with real piece
// hashes), PIECE messages cut from that data, and a store on a temporary media
// folder that can be restarted.
#pragma once

#include "BTVODTaskInfo.h"
#include "CBTVODLFS.h"
#include "CTimeService.h"
#include "TestFiles.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A clock that stands still until the test moves it.
class CManualClock : public CTimeSource {
public:
    int64_t fn_nNowMicros() override { return m_nMicros; }
    void fn_vSetMicros(int64_t micros) { m_nMicros = micros; }
    void fn_vAdvanceMillis(int64_t ms) { m_nMicros += ms * 1000; }

private:
    std::atomic<int64_t> m_nMicros{0};
};

struct TestTask {
    BTVODTaskInfo info;
    std::vector<uint8_t> data; // the concatenated file data
};

// A task over pseudo-random data (or the given data) split into the named files.
TestTask fn_cMakeTask(int32_t key, int32_t pieceLength,
                      const std::vector<std::pair<std::string, int32_t>>& files, uint32_t seed);
TestTask fn_cMakeTaskOver(int32_t key, int32_t pieceLength,
                          const std::vector<std::pair<std::string, int32_t>>& files,
                          std::vector<uint8_t> data);
// The 20-byte SHA-1 of each torrent piece of the data.
std::shared_ptr<const std::string> fn_pPieceHashes(const std::vector<uint8_t>& data,
                                                   int32_t pieceLength);
// A PIECE message with data[offset, offset + length); one reference.
CBTVODPieceMessage* fn_pPieceMessage(const TestTask& task, int64_t offset, size_t length);
std::vector<bool> fn_vVodBits(CBTVODLFS& store, const TestTask& task);
std::vector<bool> fn_vTorrentBits(CBTVODLFS& store, const TestTask& task);

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Stops the clock of the store (and the whole process) until the test ends.
    void fn_vFreezeClock();
    // Deletes the store (which saves its tasks) and makes a new one on the same folder.
    void fn_vRestart();
    // Queues the pieces [first, last] (VOD piece numbers) and waits until written.
    void fn_vWriteVodPieces(const TestTask& task, uint32_t first, uint32_t last);
    void fn_vWrite(const TestTask& task, int64_t offset, size_t length);
    std::string fn_sMedia() const { return m_cDir.fn_sPath() + "media/"; }
    // The state-file names the index holds for a task, in index order, and the
    // task folder its (last) state file names; read from the files' bytes.
    std::vector<std::string> fn_vStateNames(const TestTask& task);
    std::string fn_sTaskFolder(const TestTask& task);

    CTestTempDir m_cDir;
    CManualClock m_cClock;
    std::unique_ptr<CBTVODLFS> m_pStore;
};
