/*
 * Builds test torrents and drives a CBTVODLFS store in the fixture. fn_cMakeTask fills seeded
 * random bytes and fn_cMakeTaskOver describes them, with one SHA-1 per torrent piece. Piece
 * messages carry slices of those bytes into the store's write queue, and fn_vDrainQueue applies
 * them. Bit readers report which fixed 8192-byte vod pieces and which torrent pieces the store
 * holds. The state helpers read the store's index and state files directly: 276-byte index
 * records, each a 20-byte info hash plus a 256-byte name.
 */
#include "StoreTestSupport.h"

#include "NetBuffers.h"
#include "TestDigest.h"

#include <algorithm>
#include <cstring>
#include <random>

// The same seed always gives the same bytes. The total length is the sum of the file sizes.
TestTask fn_cMakeTask(int32_t key, int32_t pieceLength,
                      const std::vector<std::pair<std::string, int32_t>>& files, uint32_t seed) {
    size_t total = 0;
    for (const auto& file : files)
        total += static_cast<size_t>(file.second);
    std::vector<uint8_t> data(total);
    std::mt19937 rng(seed);
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(rng());
    return fn_cMakeTaskOver(key, pieceLength, files, std::move(data));
}

TestTask fn_cMakeTaskOver(int32_t key, int32_t pieceLength,
                          const std::vector<std::pair<std::string, int32_t>>& files,
                          std::vector<uint8_t> data) {
    TestTask task;
    BTVODTaskInfo& info = task.info;
    info.nTaskKey = key;
    for (int i = 0; i < 20; ++i)
        info.aInfoHash[i] = static_cast<uint8_t>(key * 31 + i);
    info.nPieceLength = pieceLength;
    info.nTotalLength = static_cast<int32_t>(data.size());
    // Rounds up: 10000 bytes with 4096-byte pieces give 3 pieces.
    info.nPieceCount = static_cast<int32_t>((data.size() + pieceLength - 1) / pieceLength);
    for (const auto& file : files)
        info.vFiles.push_back({file.second, file.first});
    info.sName = "task" + std::to_string(key);
    // This reads `data` before it is moved into the task below.
    info.pPieceHashes = fn_pPieceHashes(data, pieceLength);
    task.data = std::move(data);
    return task;
}

// Concatenates the digests in piece order, the last piece being shorter. For example, 10000 bytes
// with 4096-byte pieces hash slices of 4096, 4096 and 1808 bytes.
std::shared_ptr<const std::string> fn_pPieceHashes(const std::vector<uint8_t>& data,
                                                   int32_t pieceLength) {
    std::string hashes;
    for (size_t at = 0; at < data.size(); at += static_cast<size_t>(pieceLength))
        hashes += fn_sSha1(data.data() + at,
                           std::min(data.size() - at, static_cast<size_t>(pieceLength)));
    return std::make_shared<const std::string>(std::move(hashes));
}

// The caller must release the message. A failed fill is reported, but the message is returned
// anyway.
CBTVODPieceMessage* fn_pPieceMessage(const TestTask& task, int64_t offset, size_t length) {
    CBTVODPieceMessage* message = CBTVODPieceMessage::fn_pCreate();
    EXPECT_TRUE(
        message->fn_bFill(offset, task.data.data() + offset, length, task.info.nPieceLength));
    return message;
}

// Vod pieces are always 8192 bytes, whatever the torrent piece length, and the count rounds up.
// Bits are read MSB first, so piece 9 is bytes[1] & 0x40. The loop uses the `bits` the store
// reports, not `count`.
std::vector<bool> fn_vVodBits(CBTVODLFS& store, const TestTask& task) {
    const uint32_t count = static_cast<uint32_t>((task.data.size() + 8191) / 8192);
    std::vector<uint8_t> bytes((count + 7) / 8);
    uint32_t length = static_cast<uint32_t>(bytes.size()), first = 0, bits = 0;
    store.fn_vGetVodPieceBits(task.info.nTaskKey, 0, count, bytes.data(), length, first, bits);
    std::vector<bool> out;
    for (uint32_t i = 0; i < bits; ++i)
        out.push_back(bytes[i / 8] & (0x80 >> (i % 8)));
    return out;
}

std::vector<bool> fn_vTorrentBits(CBTVODLFS& store, const TestTask& task) {
    std::vector<bool> out;
    for (int32_t i = 0; i < task.info.nPieceCount; ++i)
        out.push_back(store.fn_bHasTorrentPiece(task.info.nTaskKey, static_cast<uint32_t>(i)));
    return out;
}

void StoreTest::SetUp() {
    fn_vCreateNetBuffers();
    m_pStore = std::make_unique<CBTVODLFS>();
    m_pStore->fn_vInit(fn_sMedia());
}

// The store goes first. The time service is then detached from m_cClock so it does not keep
// pointing at this fixture's clock.
void StoreTest::TearDown() {
    m_pStore.reset();
    CTimeService::fn_pGet()->fn_vSetSource(nullptr);
}

void StoreTest::fn_vFreezeClock() {
    // The frozen clock starts at the current time, so frozen time does not jump.
    m_cClock.fn_vSetMicros(CTimeService::fn_pGet()->fn_nGetMicros());
    CTimeService::fn_pGet()->fn_vSetSource(&m_cClock);
}

void StoreTest::fn_vRestart() {
    // The old store is destroyed before the new one opens the same media folder.
    m_pStore.reset();
    m_pStore = std::make_unique<CBTVODLFS>();
    m_pStore->fn_vInit(fn_sMedia());
}

void StoreTest::fn_vWrite(const TestTask& task, int64_t offset, size_t length) {
    CBTVODPieceMessage* message = fn_pPieceMessage(task, offset, length);
    m_pStore->fn_vQueueWrite(task.info.nTaskKey, message);
    // Released right after queueing; the drain writes the message before this returns.
    message->fn_vRelease();
    m_pStore->fn_vDrainQueue();
}

void StoreTest::fn_vWriteVodPieces(const TestTask& task, uint32_t first, uint32_t last) {
    // first..last inclusive, with the last piece shortened at the end of the data. All writes are
    // queued before one drain.
    for (uint32_t k = first; k <= last; ++k) {
        const int64_t offset = int64_t{k} * 8192;
        const size_t length =
            std::min<size_t>(8192, task.data.size() - static_cast<size_t>(offset));
        CBTVODPieceMessage* message = fn_pPieceMessage(task, offset, length);
        m_pStore->fn_vQueueWrite(task.info.nTaskKey, message);
        message->fn_vRelease();
    }
    m_pStore->fn_vDrainQueue();
}

std::vector<std::string> StoreTest::fn_vStateNames(const TestTask& task) {
    const std::vector<uint8_t> index = fn_vReadFileBytes(fn_sMedia() + "VODTask.index");
    std::vector<std::string> names;
    // A match is compared on the first 20 bytes. The name is the next 256 bytes, up to the first
    // NUL, and all matching names are kept in file order.
    for (size_t at = 0; at + 276 <= index.size(); at += 276)
        if (std::equal(task.info.aInfoHash, task.info.aInfoHash + 20,
                       index.begin() + static_cast<long>(at)))
            names.emplace_back(reinterpret_cast<const char*>(index.data() + at + 20),
                               strnlen(reinterpret_cast<const char*>(index.data() + at + 20), 256));
    return names;
}

std::string StoreTest::fn_sTaskFolder(const TestTask& task) {
    const std::vector<std::string> names = fn_vStateNames(task);
    if (names.empty())
        return "";
    // Takes the last matching record. The folder name sits at offset 20, up to 256 bytes. A
    // missing record or a file shorter than 284 bytes gives "".
    const std::vector<uint8_t> state = fn_vReadFileBytes(fn_sMedia() + names.back());
    if (state.size() < 284)
        return "";
    const char* folder = reinterpret_cast<const char*>(state.data() + 20);
    return std::string(folder, strnlen(folder, 256));
}
