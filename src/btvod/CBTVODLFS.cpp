// The store's task operations: init, open, publish, close, delete and the queries.
#include "CBTVODLFS.h"

#include "CFdHolder.h"
#include "CModuleVarRegistry.h"
#include "CSha1.h"
#include "CTimeService.h"
#include "Diagnostics.h"
#include "Folders.h"
#include "VODTaskInfoCheck.h"
#include "VODTaskStateFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int64_t fn_nNowMicros() {
    return CTimeService::fn_pGet()->fn_nGetMicros();
}

bool fn_bExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}
} // namespace

// The start time is the base of the millisecond count in new folder names.
CBTVODLFS::CBTVODLFS() : m_nStartMicros(fn_nNowMicros()) {}

CBTVODLFS::~CBTVODLFS() {
    {
        std::lock_guard<std::mutex> guard(m_mxQueue);
        // The flag is cleared under the queue mutex, so a thread that tests it under that mutex
        // cannot miss the wakes that follow.
        m_bRunning = false;
    }
    m_cvQueue.notify_all();
    m_cvVerify.notify_all();
    m_cvHandled.notify_all();
    // The writer and the verifiers are joined before any task is retired, so no thread is still
    // writing into an entry while its last save runs.
    if (m_cWriter.joinable())
        m_cWriter.join();
    for (std::thread& verifier : m_vVerifiers)
        verifier.join();
    {
        std::lock_guard<std::mutex> lifecycle(m_mxLifecycle);
        // The keys are copied first because fn_vRetire takes the task mutex itself and saves
        // outside it.
        std::vector<int32_t> keys;
        {
            std::lock_guard<std::mutex> guard(m_mxTasks);
            for (const auto& [key, entry] : m_mTasks)
                keys.push_back(key);
        }
        for (int32_t key : keys)
            fn_vRetire(key);
    }
    // These are jobs the writer never took. Each one holds a reference to its message, which is
    // given back here.
    for (WriteJob& job : m_dqJobs)
        job.pMessage->fn_vRelease();
    m_dqJobs.clear();
    m_dqVerify.clear();
    // The module is unregistered only if fn_vInit registered it.
    if (m_bRegistered)
        CModuleVarRegistry::fn_pGet()->fn_vRegisterModule(CBTVODLFSModuleVar::MODULE, nullptr);
}

void CBTVODLFS::fn_vInit(const std::string& mediaFolder) {
    CModuleVarRegistry::fn_pGet()->fn_vRegisterModule(CBTVODLFSModuleVar::MODULE, &m_cModuleVar);
    m_bRegistered = true;
    std::lock_guard<std::mutex> lifecycle(m_mxLifecycle);
    std::lock_guard<std::mutex> index(m_mxIndex);
    m_sMediaFolder = mediaFolder;
    // A trailing slash is added so that the folder plus a name forms a path; an empty folder
    // becomes "/".
    if (m_sMediaFolder.empty() || m_sMediaFolder.back() != '/')
        m_sMediaFolder += '/';
    m_cIndex.fn_vInit(m_sMediaFolder);
}

VODTaskEntry* CBTVODLFS::fn_pFind(int32_t taskKey) {
    auto it = m_mTasks.find(taskKey);
    return it == m_mTasks.end() ? nullptr : it->second.get();
}

VODTaskEntry* CBTVODLFS::fn_pFindHash(const uint8_t* infoHash) {
    // This is a linear scan of the open tasks comparing the 20-byte info-hash. The caller holds
    // the task mutex.
    for (const auto& [key, entry] : m_mTasks)
        if (std::memcmp(entry->cInfo.aInfoHash, infoHash, 20) == 0)
            return entry.get();
    return nullptr;
}

CBTVODLFS::EntryPtr CBTVODLFS::fn_pShareTask(int32_t taskKey) {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    auto it = m_mTasks.find(taskKey);
    // The copy of the shared pointer keeps the entry alive after the mutex is released, even if
    // the task is closed meanwhile.
    return it == m_mTasks.end() ? nullptr : it->second;
}

void CBTVODLFS::fn_vRetire(int32_t taskKey) {
    EntryPtr entry;
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        auto it = m_mTasks.find(taskKey);
        if (it == m_mTasks.end())
            return;
        // Moving the pointer out before erasing makes this call a holder, so the entry lasts until
        // the closing save returns. That save runs without the task mutex, as fn_vSave requires.
        entry = std::move(it->second);
        m_mTasks.erase(it);
    }
    // Threads that still hold the entry finish their reads and writes on its
    // descriptors, which close with the last holder.
    fn_vSave(*entry, SaveKind::SAVE_CLOSING);
}

// Media folder + year since 1900, month from 0, day, hour, minute, second and the
// milliseconds since the store was made, all in decimal without separators; the
// count goes up while a folder of that name exists.
std::string CBTVODLFS::fn_sNewTaskFolder() const {
    const int64_t now = fn_nNowMicros();
    const time_t seconds = static_cast<time_t>(now / 1000000);
    struct tm local = {};
    localtime_r(&seconds, &local);
    char stamp[96];
    // The fields are written without padding or separators, so the stamp alone does not make the
    // name unique; the count suffix and the existence loop do.
    std::snprintf(stamp, sizeof stamp, "%d%d%d%d%d%d", local.tm_year, local.tm_mon, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    // The lower bound of 0 covers a clock that now reads earlier than when the store was made.
    int64_t count = std::max<int64_t>(0, (now - m_nStartMicros) / 1000);
    std::string folder;
    do
        folder = m_sMediaFolder + stamp + std::to_string(count++) + "/";
    while (fn_bExists(folder));
    return folder;
}

bool CBTVODLFS::fn_bOpenForDownload(const BTVODTaskInfo& info, std::vector<VerifyJob>& toVerify) {
    std::string why;
    // The descriptor is checked before any lock is taken, and a refusal leaves toVerify untouched.
    if (!fn_bCheckTaskInfo(info, &why)) {
        fn_vPrintDiag(DIAG_ENGINE, "CBTVODLFS: task %d refused: %s\n", info.nTaskKey, why.c_str());
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        // A task that is already open returns true without reloading it or queueing any checks.
        if (fn_pFind(info.nTaskKey))
            return true;
        // The lifecycle mutex, held by every caller, keeps another open of the same hash out of
        // the gap between this check and the insert below.
        if (const VODTaskEntry* other = fn_pFindHash(info.aInfoHash)) {
            fn_vPrintDiag(DIAG_ENGINE,
                          "CBTVODLFS: task %d refused: its torrent is open already as task %d\n",
                          info.nTaskKey, other->cInfo.nTaskKey);
            return false;
        }
    }
    std::lock_guard<std::mutex> index(m_mxIndex);
    auto entry = std::make_shared<VODTaskEntry>();
    entry->cInfo = info;
    entry->nLastSaveMicros = fn_nNowMicros();
    entry->bVerifyPieces = fn_bHasPieceHashes(info);
    // The serial lets a verify job tell this entry apart from a later reopening of the same key.
    entry->nSerial = m_nNextSerial++;
    bool filesFailed = false;
    // A failed load either means there is no stored record, and the task starts fresh, or that a
    // record exists but its files failed to open, which refuses the task.
    if (m_cIndex.fn_bLoadTask(*entry, filesFailed)) {
        // Complete pieces are checked before they are served: their bytes may not
        // have reached the disk before a power loss.
        if (entry->bVerifyPieces)
            entry->cUnchecked.fn_vCopyFrom(entry->cTorrentPieces);
        else
            entry->cUnchecked.fn_vResetClear(entry->cTorrentPieces.fn_nBitCount());
        // Pieces written but not yet checked when the task was last saved.
        for (uint32_t p = 0; p < entry->cTorrentPieces.fn_nBitCount(); ++p) {
            uint32_t first = 0, last = 0;
            entry->fn_vVodRangeOf(p, first, last);
            // Example: a torrent piece whose VOD pieces all have their bits set, but whose own bit
            // is clear, was fully written before the last save and still awaits completion or its
            // check.
            if (!entry->cTorrentPieces.fn_bTestBit(p) && entry->cVodPieces.fn_bAllSet(first, last))
                fn_vTorrentPieceWritten(*entry, p, toVerify);
        }
    } else {
        if (filesFailed) {
            fn_vPrintDiag(DIAG_ENGINE,
                          "CBTVODLFS: task %d not opened: its files cannot be opened\n",
                          info.nTaskKey);
            return false;
        }
        // A fresh task starts with every bitmap cleared: the VOD map is sized by the VOD piece
        // count, the other two by the torrent piece count.
        entry->cVodPieces.fn_vResetClear(entry->fn_nVodPieceCount());
        entry->cTorrentPieces.fn_vResetClear(static_cast<uint32_t>(info.nPieceCount));
        entry->cUnchecked.fn_vResetClear(static_cast<uint32_t>(info.nPieceCount));
        entry->sFolder = fn_sNewTaskFolder();
        // The folder must be shorter than the state file's folder field.
        if (entry->sFolder.size() >= VOD_STATE_FOLDER_SIZE) {
            fn_vPrintDiag(DIAG_ENGINE,
                          "CBTVODLFS: task %d not opened: folder name %s is too long\n",
                          info.nTaskKey, entry->sFolder.c_str());
            return false;
        }
        // The result is not checked; a failure shows up when the files are opened below.
        fn_bMakeParentFolders(entry->sFolder);
        bool recreated = false;
        if (!fn_bOpenTaskFiles(entry->sFolder, info.vFiles, entry->vFiles, recreated)) {
            fn_vPrintDiag(DIAG_ENGINE,
                          "CBTVODLFS: task %d not opened: its files cannot be created\n",
                          info.nTaskKey);
            return false;
        }
    }
    // The index is saved under the index mutex; the task mutex is then taken alone, which follows
    // the lock order.
    m_cIndex.fn_vSaveTask(*entry);
    std::lock_guard<std::mutex> guard(m_mxTasks);
    m_mTasks[info.nTaskKey] = std::move(entry);
    return true;
}

bool CBTVODLFS::fn_bOpenTask(const BTVODTaskInfo& info) {
    bool opened;
    std::vector<VerifyJob> toVerify;
    {
        std::lock_guard<std::mutex> lifecycle(m_mxLifecycle);
        opened = fn_bOpenForDownload(info, toVerify);
    }
    if (opened) {
        fn_vStartThread();
        // The checks are queued after the lifecycle mutex is released.
        fn_vQueueVerify(toVerify);
    }
    return opened;
}

void CBTVODLFS::fn_vCloseTask(const BTVODTaskInfo& info) {
    std::lock_guard<std::mutex> lifecycle(m_mxLifecycle);
    fn_vRetire(info.nTaskKey);
}

bool CBTVODLFS::fn_bPublishFile(const std::string& mediaPath, const BTVODTaskInfo& info) {
    // Every check that needs no lock runs first: one file, a valid descriptor, a file that opens,
    // and the exact size.
    if (info.vFiles.size() != 1 || !fn_bCheckTaskInfo(info))
        return false;
    CFdHolder fd(::open(mediaPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.fn_bIsOpen())
        return false;
    struct stat status;
    if (::fstat(fd.fn_nGet(), &status) != 0 || status.st_size != info.nTotalLength) {
        fn_vPrintDiag(DIAG_ENGINE, "CBTVODLFS: %s is not the published file (size differs)\n",
                      mediaPath.c_str());
        return false;
    }
    const size_t slash = mediaPath.rfind('/');
    // A path without a slash uses "./" as its folder. Example: "/m/a.rm" splits into "/m/" and
    // "a.rm", while "clip.rm" splits into "./" and "clip.rm". A path ending in '/' has an empty
    // name and is refused.
    const std::string folder = slash == std::string::npos ? "./" : mediaPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? mediaPath : mediaPath.substr(slash + 1);
    if (folder.size() >= VOD_STATE_FOLDER_SIZE || name.empty()) {
        fn_vPrintDiag(DIAG_ENGINE, "CBTVODLFS: cannot publish %s: folder name too long\n",
                      mediaPath.c_str());
        return false;
    }
    {
        std::lock_guard<std::mutex> lifecycle(m_mxLifecycle);
        {
            std::lock_guard<std::mutex> guard(m_mxTasks);
            if (fn_pFind(info.nTaskKey))
                return true;
            if (const VODTaskEntry* other = fn_pFindHash(info.aInfoHash)) {
                fn_vPrintDiag(DIAG_ENGINE,
                              "CBTVODLFS: cannot publish %s: its torrent is open already as "
                              "task %d\n",
                              mediaPath.c_str(), other->cInfo.nTaskKey);
                return false;
            }
        }
        auto entry = std::make_shared<VODTaskEntry>();
        entry->cInfo = info;
        entry->nLastSaveMicros = fn_nNowMicros();
        entry->nSerial = m_nNextSerial++;
        // A published file counts as complete and checked: every bit is set and nothing is marked
        // unchecked, so no hash is computed.
        entry->cVodPieces.fn_vResetSet(entry->fn_nVodPieceCount());
        entry->cTorrentPieces.fn_vResetSet(static_cast<uint32_t>(info.nPieceCount));
        entry->cUnchecked.fn_vResetClear(static_cast<uint32_t>(info.nPieceCount));
        entry->sFolder = folder;
        // The open descriptor moves into the entry and serves reads for as long as the task stays
        // open.
        entry->vFiles.emplace_back(name, info.nTotalLength, std::move(fd));
        {
            std::lock_guard<std::mutex> index(m_mxIndex);
            m_cIndex.fn_vSaveTask(*entry);
        }
        std::lock_guard<std::mutex> guard(m_mxTasks);
        m_mTasks[info.nTaskKey] = std::move(entry);
    }
    fn_vStartThread();
    return true;
}

void CBTVODLFS::fn_vDeleteTask(const BTVODTaskInfo& info, bool deleteFiles) {
    std::lock_guard<std::mutex> lifecycle(m_mxLifecycle);
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        const VODTaskEntry* other = fn_pFindHash(info.aInfoHash);
        // A task key that does not own the open torrent must not delete the files of the key that
        // does.
        if (other && other->cInfo.nTaskKey != info.nTaskKey) {
            fn_vPrintDiag(DIAG_ENGINE,
                          "CBTVODLFS: task %d not deleted: its torrent is open as task %d\n",
                          info.nTaskKey, other->cInfo.nTaskKey);
            return;
        }
    }
    std::vector<VerifyJob> ignored;
    // Opening (or finding the task already open) supplies the folder and file names. If that
    // fails, only the index record is removed.
    if (!fn_bOpenForDownload(info, ignored)) {
        std::lock_guard<std::mutex> index(m_mxIndex);
        m_cIndex.fn_vRemove(info.aInfoHash);
        return;
    }
    EntryPtr held;
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        auto it = m_mTasks.find(info.nTaskKey);
        // The entry is sure to be present: the open just succeeded, and the lifecycle mutex kept
        // any close out.
        held = std::move(it->second);
        m_mTasks.erase(it);
    }
    VODTaskEntry& entry = *held;
    // No save of the entry may put its state file back after it is removed.
    std::lock_guard<std::mutex> saving(entry.mxSave);
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        // The mark is set under the task mutex, which guards each entry's changing part.
        entry.eLife = VODTaskLife::TASK_CLOSED;
    }
    std::vector<std::string> names;
    for (const VODTaskFile& file : entry.vFiles)
        names.push_back(file.sName);
    if (deleteFiles) {
        for (const std::string& name : names) {
            ::unlink((entry.sFolder + name).c_str());
            // Folders the file's path named, innermost first; only empty ones go.
            for (size_t slash = name.rfind('/'); slash != std::string::npos && slash > 0;
                 slash = name.rfind('/', slash - 1))
                ::rmdir((entry.sFolder + name.substr(0, slash)).c_str());
        }
    }
    ::rmdir(entry.sFolder.c_str());
    std::lock_guard<std::mutex> index(m_mxIndex);
    m_cIndex.fn_vRemove(info.aInfoHash);
}

CBTVODPieceMessage* CBTVODLFS::fn_pReadPiece(int32_t taskKey, int64_t offset, int32_t length) {
    // Rejects an empty request and any request longer than MAX_READ_LENGTH.
    if (length <= 0 || length > MAX_READ_LENGTH)
        return nullptr;
    EntryPtr entry;
    int64_t end = 0;
    std::vector<uint32_t> unchecked;
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        auto it = m_mTasks.find(taskKey);
        if (it == m_mTasks.end() || offset < 0 || offset >= it->second->cInfo.nTotalLength)
            return nullptr;
        entry = it->second;
        // Example: with a total of 1000, offset 900 and length 300, end becomes 1000 and 100 bytes
        // are served.
        end = std::min<int64_t>(offset + length, entry->cInfo.nTotalLength);
        const int64_t pieceLength = entry->cInfo.nPieceLength;
        // Every torrent piece the range touches is tested. Example: with piece length 256, offset
        // 200 and end 600, pieces 0 to 2 are tested.
        for (int64_t p = offset / pieceLength; p <= (end - 1) / pieceLength; ++p) {
            const uint32_t piece = static_cast<uint32_t>(p);
            if (!entry->cTorrentPieces.fn_bTestBit(piece))
                return nullptr;
            if (entry->cUnchecked.fn_bTestBit(piece))
                unchecked.push_back(piece);
        }
    }
    // Resumed pieces are hashed outside the task mutex because the check reads the files. One
    // mismatch serves nothing.
    for (uint32_t piece : unchecked)
        if (!fn_bCheckResumedPiece(*entry, piece))
            return nullptr;
    std::vector<uint8_t> bytes(static_cast<size_t>(end - offset));
    // A file cut short on the disk serves nothing rather than fewer bytes than asked.
    if (fn_nReadTaskData(entry->vFiles, offset, bytes.data(), bytes.size()) != bytes.size())
        return nullptr;
    CBTVODPieceMessage* message = CBTVODPieceMessage::fn_pCreate();
    // Creation may return null. If filling fails, the message is released so that no reference is
    // left behind.
    if (message &&
        !message->fn_bFill(offset, bytes.data(), bytes.size(), entry->cInfo.nPieceLength)) {
        message->fn_vRelease();
        message = nullptr;
    }
    return message;
}

bool CBTVODLFS::fn_bGetWindow(int32_t taskKey, PlaybackWindow& window) {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    VODTaskEntry* entry = fn_pFind(taskKey);
    if (entry)
        window = entry->cWindow;
    return entry != nullptr;
}

void CBTVODLFS::fn_vGetTorrentPieceBitmap(int32_t taskKey, uint8_t* out, uint32_t& length) {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    VODTaskEntry* entry = fn_pFind(taskKey);
    if (!entry) {
        length = 0;
        return;
    }
    // On entry, length is the capacity of out; on return, it is the number of bytes written, never
    // more than the bitmap needs.
    length = std::min(length, CBTVODBitmapBase::fn_nBytesFor(entry->cTorrentPieces.fn_nBitCount()));
    entry->cTorrentPieces.fn_vGetBitmap(out, length);
}

bool CBTVODLFS::fn_bHasTorrentPiece(int32_t taskKey, uint32_t index) {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    VODTaskEntry* entry = fn_pFind(taskKey);
    return entry && entry->cTorrentPieces.fn_bTestBit(index);
}

void CBTVODLFS::fn_vGetVodPieceBits(int32_t taskKey, uint32_t start, uint32_t count, uint8_t* out,
                                    uint32_t& length, uint32_t& first, uint32_t& bits) {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    VODTaskEntry* entry = fn_pFind(taskKey);
    if (!entry) {
        // For an unknown task, every output is zeroed.
        length = first = bits = 0;
        return;
    }
    entry->cVodPieces.fn_vGetBitmap1(start, count, out, length, first, bits);
}

float CBTVODLFS::fn_fProgress(int32_t taskKey) {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    VODTaskEntry* entry = fn_pFind(taskKey);
    return entry ? entry->cTorrentPieces.fn_fPercent() : 0.0f;
}

uint32_t CBTVODLFS::fn_nHashFailures(int32_t taskKey) {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    VODTaskEntry* entry = fn_pFind(taskKey);
    return entry ? entry->nHashFailures : 0;
}

void CBTVODLFS::fn_vTakeFailedPieces(int32_t taskKey, std::vector<BTVODFailedPiece>& pieces) {
    // The list is cleared first, so the swap leaves the entry's list empty.
    pieces.clear();
    std::lock_guard<std::mutex> guard(m_mxTasks);
    VODTaskEntry* entry = fn_pFind(taskKey);
    if (!entry)
        return;
    pieces.swap(entry->vFailedPieces);
    // A piece that was fetched again and completed since it failed keeps its VOD bits.
    for (const BTVODFailedPiece& failed : pieces)
        if (!entry->cTorrentPieces.fn_bTestBit(failed.nPiece))
            fn_vClearVodPiecesOf(*entry, failed.nPiece);
}

bool CBTVODLFS::fn_bDigestVodPieces(const VODTaskEntry& entry, uint32_t piece,
                                    std::vector<BTVODPieceDigest>& digests) {
    uint32_t first = 0, last = 0;
    entry.fn_vVodRangeOf(piece, first, last);
    digests.clear();
    // One buffer is reused for every VOD piece.
    std::vector<uint8_t> bytes(VODTaskEntry::VOD_PIECE);
    for (uint32_t v = first; v <= last; ++v) {
        const int64_t at = int64_t{v} * VODTaskEntry::VOD_PIECE;
        const size_t want = static_cast<size_t>(
            std::min<int64_t>(VODTaskEntry::VOD_PIECE, entry.cInfo.nTotalLength - at));
        if (fn_nReadTaskData(entry.vFiles, at, bytes.data(), want) != want)
            return false;
        BTVODPieceDigest digest;
        CSha1::fn_vDigest(bytes.data(), want, digest.data());
        digests.push_back(digest);
    }
    return true;
}

// The files are read without the task mutex: the shared entry stays while held, and
// nothing writes a verified piece again.
bool CBTVODLFS::fn_bGetVodDigests(int32_t taskKey, uint32_t piece,
                                  std::vector<BTVODPieceDigest>& digests) {
    const EntryPtr entry = fn_pShareTask(taskKey);
    if (!entry)
        return false;
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        // The bound is checked first so that the bit test stays inside the bitmap.
        if (piece >= entry->cTorrentPieces.fn_nBitCount() ||
            !entry->cTorrentPieces.fn_bTestBit(piece))
            return false;
    }
    return fn_bDigestVodPieces(*entry, piece, digests);
}

bool CBTVODLFS::fn_bGetPlayableFiles(std::vector<PlayableFileRecord>& files, int32_t taskKey) {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    VODTaskEntry* entry = fn_pFind(taskKey);
    if (!entry)
        return false;
    int64_t offset = 0;
    for (const VODTaskFile& file : entry->vFiles) {
        if (fn_bIsRealMediaName(file.sName))
            files.push_back(
                {taskKey, static_cast<int32_t>(offset), file.nLength, entry->sFolder, file.sName});
        offset += file.nLength;
    }
    return true;
}
