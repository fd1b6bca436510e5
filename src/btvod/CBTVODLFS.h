// The local file store: every task's data in ordinary files under the media folder,
// which parts are present (per torrent piece and per VOD piece of 8192 bytes), a
// writer thread for arriving pieces, reads of stored pieces for uploads, and the
// buffering status around the player's position. One store per process.
//
// Threads: a writer thread writes queued pieces; verifier threads check each
// torrent piece whose VOD pieces are all written against its SHA-1, so that hashing
// runs beside the writing. Hashing costs more than writing, so two of them share
// the checks and the disk does not wait for one core's hashing.
//
// Locks: the queue mutex guards the write and verify queues and their counters. The
// task mutex guards the task map and the changing part of every entry (bitmaps,
// window, counters); it is held only for those, never across file I/O, so a slow
// disk stalls no reader of another range or task. Threads take a shared pointer to
// an entry under it and then read and write its files with pread/pwrite (separate
// ranges need no lock). Opening, publishing, closing and deleting tasks are
// serialised by the lifecycle mutex; the index and state files by the index mutex;
// each entry's saves by its own save mutex. Order: lifecycle, an entry's save
// mutex, index; the task and queue mutexes are taken last and alone.
//
// Durability: before a state file that marks pieces complete replaces the old one,
// the task files' bytes are flushed to the disk; pieces a resume finds complete are
// checked against their hash before they are first served.
#pragma once

#include "BTVODStoreRecords.h"
#include "BTVODTaskInfo.h"
#include "CBTVODLFSModuleVar.h"
#include "CBTVODPieceMessage.h"
#include "CVODTaskIndex.h"
#include "VODTaskEntry.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/uio.h>
#include <thread>
#include <vector>

class CBTVODLFS {
public:
    // The longest read fn_pReadPiece serves.
    static constexpr int32_t MAX_READ_LENGTH = 128 * 1024;
    // Saves of a task's state are at least this far apart while pieces arrive.
    static constexpr int64_t SAVE_PERIOD_MICROS = 2000000;

    // Flushes the written bytes of a task's files to the disk; false when one fails.
    using FileFlush = std::function<bool(const std::vector<VODTaskFile>&)>;

    CBTVODLFS();
    // Stops the writer thread, saves every open task, closes its files and drops the
    // queued writes.
    virtual ~CBTVODLFS();
    CBTVODLFS(const CBTVODLFS&) = delete;
    CBTVODLFS& operator=(const CBTVODLFS&) = delete;

    // Opens (or resumes) a task for download and starts the writer thread. False,
    // with a diagnostic line, for a descriptor the store cannot serve, files it can
    // neither open nor create, or a torrent that is open already under another task
    // key (two entries over one set of files would delete each other's files). True
    // at once when the task is open already.
    [[nodiscard]] virtual bool fn_bOpenTask(const BTVODTaskInfo& info);
    // Closes the task's files and saves its state.
    virtual void fn_vCloseTask(const BTVODTaskInfo& info);
    // Serves a single local file as a complete task. False for a torrent of several
    // files, a file that does not open for reading, or one whose size is not the
    // descriptor's total length.
    [[nodiscard]] virtual bool fn_bPublishFile(const std::string& mediaPath,
                                               const BTVODTaskInfo& info);
    // Hands a received piece to the writer thread (the queue keeps a reference).
    virtual void fn_vQueueWrite(int32_t taskKey, CBTVODPieceMessage* message);
    // A PIECE message with the stored bytes [offset, offset + length), clipped to the
    // task's data; null unless every torrent piece the range touches is complete and
    // every byte could be read. Safe from any thread; no lock is held while reading.
    [[nodiscard]] virtual CBTVODPieceMessage* fn_pReadPiece(int32_t taskKey, int64_t offset,
                                                            int32_t length);
    [[nodiscard]] virtual bool fn_bGetWindow(int32_t taskKey, PlaybackWindow& window);
    virtual void fn_vGetTorrentPieceBitmap(int32_t taskKey, uint8_t* out, uint32_t& length);
    [[nodiscard]] virtual bool fn_bHasTorrentPiece(int32_t taskKey, uint32_t index);
    virtual void fn_vGetVodPieceBits(int32_t taskKey, uint32_t start, uint32_t count, uint8_t* out,
                                     uint32_t& length, uint32_t& first, uint32_t& bits);
    virtual float fn_fProgress(int32_t taskKey);
    // Closes and forgets a task (opening it first when it is not open), deleting its
    // files when asked, its folder when empty, and its state file and index records.
    virtual void fn_vDeleteTask(const BTVODTaskInfo& info, bool deleteFiles);
    virtual void fn_vInit(const std::string& mediaFolder);
    virtual void fn_vRelease() { delete this; }
    // Percent of the VOD pieces present from the play position to about 10 s (near)
    // and 20 s (far) ahead, by the file's RealMedia index; false while the file's
    // first torrent piece or its index region is missing.
    [[nodiscard]] virtual bool fn_bBufferStatus(const PlayableFileRecord& record,
                                                int32_t positionMs, int32_t& nearPercent,
                                                int32_t& farPercent);
    // The task's ".rm" and ".rmvb" files.
    [[nodiscard]] virtual bool fn_bGetPlayableFiles(std::vector<PlayableFileRecord>& files,
                                                    int32_t taskKey);

    // Torrent pieces of the task that failed their hash check since it was opened.
    uint32_t fn_nHashFailures(int32_t taskKey);
    // Moves into `pieces` the torrent pieces that failed their check since the last
    // call, each with the digests of its VOD pieces as they were written, and clears
    // their VOD pieces, to be fetched again (until then no copy of them is written).
    void fn_vTakeFailedPieces(int32_t taskKey, std::vector<BTVODFailedPiece>& pieces);
    // The digest of each VOD piece of a complete torrent piece; false when the piece
    // is not complete or cannot be read.
    [[nodiscard]] bool fn_bGetVodDigests(int32_t taskKey, uint32_t piece,
                                         std::vector<BTVODPieceDigest>& digests);
    // Writes queued and not yet handled: a receiver that runs ahead of the disk can
    // hold back while this is large.
    size_t fn_nPendingWrites();
    // Blocks until every write queued before the call has been handled and every
    // piece it completed has been checked.
    void fn_vDrainQueue();
    // Replaces fn_bFlushTaskFiles, what a save runs before it replaces the state file.
    // For benchmarks and tests only (to measure what the flush costs, or to watch and
    // fail it); call before the first task opens.
    void fn_vSetFileFlush(FileFlush flush) { m_fnFlushFiles = std::move(flush); }

private:
    struct WriteJob {
        int32_t nTaskKey;
        CBTVODPieceMessage* pMessage;
    };
    static constexpr int VERIFIER_THREADS = 2;
    // Most queued writes the writer takes in one go, and most VOD pieces it writes
    // with one call.
    static constexpr size_t WRITE_BATCH = 128;
    static constexpr size_t MAX_RUN_PIECES = 64;

    // A torrent piece to check; the serial tells a reopened task from the one that
    // asked.
    struct VerifyJob {
        int32_t nTaskKey;
        uint64_t nSerial;
        uint32_t nPiece;
    };

    // Whether a state save may be put off or must see the entry for the last time.
    enum class SaveKind { SAVE_PERIODIC, SAVE_CLOSING };
    using EntryPtr = std::shared_ptr<VODTaskEntry>;

    void fn_vStartThread();
    void fn_vWriterLoop();
    void fn_vVerifierLoop();
    // Opens the task; toVerify receives the pieces a resume found written but not
    // yet checked.
    bool fn_bOpenForDownload(const BTVODTaskInfo& info, std::vector<VerifyJob>& toVerify);
    std::string fn_sNewTaskFolder() const;
    // Task mutex held.
    VODTaskEntry* fn_pFind(int32_t taskKey);
    // The open task of that info-hash (task mutex held); null when none.
    VODTaskEntry* fn_pFindHash(const uint8_t* infoHash);
    // The entry of the task key, shared so that it outlives a close meanwhile.
    EntryPtr fn_pShareTask(int32_t taskKey);
    // VOD pieces of one task at adjacent offsets, gathered from the messages of a
    // batch; the parts point into the messages.
    struct WriteRun {
        VODTaskEntry* pEntry = nullptr;
        uint32_t nFirstPiece = 0;
        int64_t nEnd = 0; // byte offset after the last piece
        std::vector<iovec> vParts;
    };
    // Adds a message's missing VOD pieces to the run, writing the run first when they
    // do not continue it; toVerify receives the torrent pieces that writes filled.
    void fn_vCollectPieces(VODTaskEntry& entry, CBTVODPieceMessage* message, WriteRun& run,
                           std::vector<VerifyJob>& toVerify);
    void fn_vFlushRun(WriteRun& run, std::vector<VerifyJob>& toVerify);
    bool fn_bVodPiecePresent(VODTaskEntry& entry, uint32_t vodPiece);
    // A torrent piece whose VOD pieces are all written: complete at once without
    // piece hashes, else queued for its check.
    void fn_vTorrentPieceWritten(VODTaskEntry& entry, uint32_t piece,
                                 std::vector<VerifyJob>& toVerify);
    // Marks a torrent piece complete (checked, or taken without piece hashes).
    void fn_vTorrentPieceComplete(VODTaskEntry& entry, uint32_t piece);
    void fn_vQueueVerify(const std::vector<VerifyJob>& jobs);
    // Wakes one verifier for one new job, all of them for more.
    void fn_vWakeVerifiers(size_t jobs);
    // The job's task, unless it was closed (or closed and opened again) since (task
    // mutex held).
    VODTaskEntry* fn_pTaskOf(const VerifyJob& job);
    void fn_vVerify(const VerifyJob& job, std::vector<uint8_t>& chunk);
    // Whether the piece's bytes in the files have the torrent's SHA-1 (no lock held).
    static bool fn_bPieceMatches(const VODTaskEntry& entry, uint32_t piece,
                                 std::vector<uint8_t>& chunk);
    // Checks a piece a resume found complete; a mismatch takes the mark back.
    bool fn_bCheckResumedPiece(VODTaskEntry& entry, uint32_t piece);
    // Records a torrent piece whose bytes are wrong for the engine (task mutex held).
    void fn_vRejectPiece(VODTaskEntry& entry, uint32_t piece);
    // Unmarks the VOD pieces of a torrent piece, to be fetched again (task mutex held).
    static void fn_vClearVodPiecesOf(VODTaskEntry& entry, uint32_t piece);
    // Digests of the VOD pieces of a torrent piece as they lie in the files.
    static bool fn_bDigestVodPieces(const VODTaskEntry& entry, uint32_t piece,
                                    std::vector<BTVODPieceDigest>& digests);
    // Saves when the period is over or a save is due at once (task mutex not held).
    void fn_vSaveIfDue(VODTaskEntry& entry);
    // Flushes the task files, then replaces the state file (task mutex not held).
    void fn_vSave(VODTaskEntry& entry, SaveKind kind = SaveKind::SAVE_PERIODIC);
    // Takes the task out of the map and saves it a last time (lifecycle mutex held).
    void fn_vRetire(int32_t taskKey);

    FileFlush m_fnFlushFiles = fn_bFlushTaskFiles;
    CBTVODLFSModuleVar m_cModuleVar;
    bool m_bRegistered = false;
    std::string m_sMediaFolder;
    CVODTaskIndex m_cIndex;
    int64_t m_nStartMicros = 0;

    std::mutex m_mxQueue;
    std::condition_variable m_cvQueue;   // jobs queued or stop asked
    std::condition_variable m_cvHandled; // a job was handled
    std::deque<WriteJob> m_dqJobs;
    uint64_t m_nQueued = 0;
    uint64_t m_nHandled = 0;
    std::condition_variable m_cvVerify; // pieces to check or stop asked
    std::deque<VerifyJob> m_dqVerify;
    uint64_t m_nVerifyPending = 0; // queued or being checked
    bool m_bRunning = false;
    std::thread m_cWriter;
    std::vector<std::thread> m_vVerifiers;

    std::mutex m_mxLifecycle;
    std::mutex m_mxIndex; // m_cIndex and the files it keeps
    std::mutex m_mxTasks;
    std::map<int32_t, EntryPtr> m_mTasks;
    uint64_t m_nNextSerial = 1;
};
