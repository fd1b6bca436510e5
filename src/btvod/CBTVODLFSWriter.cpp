// The store's writer thread: queued pieces go to the task files, and torrent pieces
// whose VOD pieces are all written go on to the verifier. The task's state is saved
// every two seconds while pieces arrive.
#include "CBTVODLFS.h"

#include "CTimeService.h"
#include "Diagnostics.h"

#include <chrono>
#include <cstdlib>
#include <system_error>

void CBTVODLFS::fn_vStartThread() {
    std::lock_guard<std::mutex> guard(m_mxQueue);
    if (m_cWriter.joinable())
        return;
    m_bRunning = true;
    try {
        m_cWriter = std::thread(&CBTVODLFS::fn_vWriterLoop, this);
        for (int i = 0; i < VERIFIER_THREADS; ++i)
            m_vVerifiers.emplace_back(&CBTVODLFS::fn_vVerifierLoop, this);
    } catch (const std::system_error&) {
        fn_vPrintDiag(DIAG_ENGINE, "critical error in CBTVODLFS::fn_vStartThread()!\n");
        std::exit(-1);
    }
}

void CBTVODLFS::fn_vQueueWrite(int32_t taskKey, CBTVODPieceMessage* message) {
    if (!message)
        return;
    message->fn_pAddRef();
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> guard(m_mxQueue);
        wasEmpty = m_dqJobs.empty();
        m_dqJobs.push_back({taskKey, message});
        ++m_nQueued;
    }
    // A busy writer finds the job without being woken.
    if (wasEmpty)
        m_cvQueue.notify_one();
}

size_t CBTVODLFS::fn_nPendingWrites() {
    std::lock_guard<std::mutex> guard(m_mxQueue);
    return m_dqJobs.size();
}

void CBTVODLFS::fn_vDrainQueue() {
    std::unique_lock<std::mutex> lock(m_mxQueue);
    const uint64_t target = m_nQueued;
    m_cvHandled.wait(
        lock, [&] { return (m_nHandled >= target && m_nVerifyPending == 0) || !m_bRunning; });
}

// Jobs are taken from the queue in batches; adjacent pieces of a batch go to the
// disk in one call, with no lock held while it runs.
void CBTVODLFS::fn_vWriterLoop() {
    std::vector<WriteJob> batch;
    std::vector<VerifyJob> toVerify;
    WriteRun run;
    std::unique_lock<std::mutex> lock(m_mxQueue);
    while (m_bRunning) {
        m_cvQueue.wait_for(lock, std::chrono::milliseconds(100),
                           [this] { return !m_bRunning || !m_dqJobs.empty(); });
        while (m_bRunning && !m_dqJobs.empty()) {
            const size_t take = std::min(m_dqJobs.size(), WRITE_BATCH);
            batch.assign(m_dqJobs.begin(), m_dqJobs.begin() + static_cast<ptrdiff_t>(take));
            m_dqJobs.erase(m_dqJobs.begin(), m_dqJobs.begin() + static_cast<ptrdiff_t>(take));
            lock.unlock();
            toVerify.clear();
            {
                // Holds the task open while its pieces are written.
                EntryPtr entry;
                for (const WriteJob& job : batch) {
                    if (!entry || entry->cInfo.nTaskKey != job.nTaskKey) {
                        fn_vFlushRun(run, toVerify);
                        if (entry)
                            fn_vSaveIfDue(*entry);
                        entry = fn_pShareTask(job.nTaskKey);
                    }
                    if (entry)
                        fn_vCollectPieces(*entry, job.pMessage, run, toVerify);
                }
                fn_vFlushRun(run, toVerify);
                if (entry)
                    fn_vSaveIfDue(*entry);
            }
            // The run pointed into the messages: release them only now.
            for (const WriteJob& job : batch)
                job.pMessage->fn_vRelease();
            lock.lock();
            m_dqVerify.insert(m_dqVerify.end(), toVerify.begin(), toVerify.end());
            m_nVerifyPending += toVerify.size();
            fn_vWakeVerifiers(toVerify.size());
            m_nHandled += take;
            // Waiters wait for everything queued before them: wake them once all
            // work has run dry, not after every batch.
            if (m_dqJobs.empty() && m_nVerifyPending == 0)
                m_cvHandled.notify_all();
        }
    }
}

// Adds to the run every VOD piece that the message covers completely and that is
// not yet present (the last VOD piece of the task may be short). Bytes of pieces the
// message covers only in part are not written: a VOD piece counts only when whole.
void CBTVODLFS::fn_vCollectPieces(VODTaskEntry& entry, CBTVODPieceMessage* message, WriteRun& run,
                                  std::vector<VerifyJob>& toVerify) {
    int64_t offset = 0;
    const uint8_t* data = nullptr;
    size_t length = 0;
    const int64_t total = entry.cInfo.nTotalLength;
    if (!message->fn_bGetOffset(offset) || !message->fn_bGetData(data, length) || offset < 0 ||
        offset >= total)
        return;
    const int64_t end = std::min<int64_t>(offset + static_cast<int64_t>(length), total);
    const int64_t piece = VODTaskEntry::VOD_PIECE;
    for (int64_t k = (offset + piece - 1) / piece; k * piece < end; ++k) {
        const int64_t start = k * piece;
        const int64_t stop = std::min(start + piece, total);
        if (stop > end)
            break;
        // A piece that does not continue the run ends it first, so a piece sent
        // twice in one batch finds itself present and is written once.
        if (!run.vParts.empty() &&
            (run.pEntry != &entry || run.nEnd != start || run.vParts.size() >= MAX_RUN_PIECES))
            fn_vFlushRun(run, toVerify);
        const uint32_t vodPiece = static_cast<uint32_t>(k);
        if (fn_bVodPiecePresent(entry, vodPiece))
            continue;
        if (run.vParts.empty()) {
            run.pEntry = &entry;
            run.nFirstPiece = vodPiece;
        }
        run.vParts.push_back(
            {const_cast<uint8_t*>(data + (start - offset)), static_cast<size_t>(stop - start)});
        run.nEnd = stop;
    }
}

bool CBTVODLFS::fn_bVodPiecePresent(VODTaskEntry& entry, uint32_t vodPiece) {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    return entry.cVodPieces.fn_bAllSet(vodPiece, vodPiece);
}

// Writes the run and marks the VOD pieces that reached the disk whole; a torrent
// piece whose VOD pieces are then all present is complete or goes to its check.
void CBTVODLFS::fn_vFlushRun(WriteRun& run, std::vector<VerifyJob>& toVerify) {
    if (run.vParts.empty())
        return;
    VODTaskEntry& entry = *run.pEntry;
    const int64_t start = int64_t{run.nFirstPiece} * VODTaskEntry::VOD_PIECE;
    size_t written = fn_nWriteTaskData(entry.vFiles, start, run.vParts);
    std::lock_guard<std::mutex> guard(m_mxTasks);
    entry.bUnflushed = true;
    for (size_t i = 0; i < run.vParts.size(); ++i) {
        const uint32_t vodPiece = run.nFirstPiece + static_cast<uint32_t>(i);
        if (written < run.vParts[i].iov_len) {
            fn_vPrintDiag(DIAG_ENGINE, "CBTVODLFS: writing VOD pieces %u-%zu of task %d failed\n",
                          vodPiece, run.nFirstPiece + run.vParts.size() - 1, entry.cInfo.nTaskKey);
            break;
        }
        written -= run.vParts[i].iov_len;
        entry.cVodPieces.fn_vSetBit(vodPiece);
        const uint32_t torrentPiece = vodPiece / entry.fn_nVodPerTorrentPiece();
        uint32_t first = 0, last = 0;
        entry.fn_vVodRangeOf(torrentPiece, first, last);
        if (entry.cVodPieces.fn_bAllSet(first, last))
            fn_vTorrentPieceWritten(entry, torrentPiece, toVerify);
    }
    run.vParts.clear();
}

void CBTVODLFS::fn_vTorrentPieceWritten(VODTaskEntry& entry, uint32_t piece,
                                        std::vector<VerifyJob>& toVerify) {
    if (entry.bVerifyPieces)
        toVerify.push_back({entry.cInfo.nTaskKey, entry.nSerial, piece});
    else
        fn_vTorrentPieceComplete(entry, piece);
}

// Near the end every completed piece is saved at once: the last pieces of a task
// are not left to the next periodic save.
void CBTVODLFS::fn_vTorrentPieceComplete(VODTaskEntry& entry, uint32_t piece) {
    entry.cTorrentPieces.fn_vSetBit(piece);
    if (entry.cTorrentPieces.fn_fPercent() > 99.9f)
        entry.bSaveAtOnce = true;
}

void CBTVODLFS::fn_vSaveIfDue(VODTaskEntry& entry) {
    bool due;
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        due = entry.bSaveAtOnce ||
              CTimeService::fn_pGet()->fn_nGetMicros() - entry.nLastSaveMicros > SAVE_PERIOD_MICROS;
    }
    if (due)
        fn_vSave(entry);
}

// The bitmaps are copied under the task mutex; every byte they mark was written
// before that, so flushing the files after the copy and only then replacing the
// state file never leaves a mark whose bytes are not on the disk.
void CBTVODLFS::fn_vSave(VODTaskEntry& entry, SaveKind kind) {
    std::lock_guard<std::mutex> saving(entry.mxSave);
    VODTaskState state;
    bool flush;
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        if (entry.eLife == VODTaskLife::TASK_CLOSED)
            return;
        if (kind == SaveKind::SAVE_CLOSING)
            entry.eLife = VODTaskLife::TASK_CLOSED;
        state = CVODTaskIndex::fn_cSnapshot(entry);
        flush = entry.bUnflushed;
        entry.bUnflushed = false;
        entry.bSaveAtOnce = false;
        entry.nLastSaveMicros = CTimeService::fn_pGet()->fn_nGetMicros();
    }
    if (flush && !m_fnFlushFiles(entry.vFiles)) {
        // The old state file stays: it marks nothing the failed flush may have lost.
        std::lock_guard<std::mutex> guard(m_mxTasks);
        entry.bUnflushed = true;
        return;
    }
    std::lock_guard<std::mutex> index(m_mxIndex);
    m_cIndex.fn_vSaveState(state);
}
