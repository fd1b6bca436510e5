// The store's writer thread: queued pieces go to the task files, and torrent pieces
// whose VOD pieces are all written go on to the verifier. The task's state is saved
// every two seconds while pieces arrive.
#include "CBTVODLFS.h"

#include "CTimeService.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

void CBTVODLFS::fn_vStartThread() {
    std::lock_guard<std::mutex> guard(m_mxQueue);
    if (m_cWriter.joinable())
        return;
    m_bRunning = true;
    try {
        m_cWriter = std::thread(&CBTVODLFS::fn_vWriterLoop, this);
        m_cVerifier = std::thread(&CBTVODLFS::fn_vVerifierLoop, this);
    } catch (const std::system_error&) {
        std::printf("critical error in CBTVODLFS::fn_vStartThread()!\n");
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

void CBTVODLFS::fn_vWriterLoop() {
    std::vector<VerifyJob> toVerify;
    std::unique_lock<std::mutex> lock(m_mxQueue);
    while (m_bRunning) {
        m_cvQueue.wait_for(lock, std::chrono::milliseconds(100),
                           [this] { return !m_bRunning || !m_dqJobs.empty(); });
        while (m_bRunning && !m_dqJobs.empty()) {
            WriteJob job = m_dqJobs.front();
            m_dqJobs.pop_front();
            lock.unlock();
            toVerify.clear();
            {
                std::lock_guard<std::mutex> guard(m_mxTasks);
                if (VODTaskEntry* entry = fn_pFind(job.nTaskKey))
                    fn_vWritePiece(*entry, job.pMessage, toVerify);
            }
            job.pMessage->fn_vRelease();
            lock.lock();
            m_dqVerify.insert(m_dqVerify.end(), toVerify.begin(), toVerify.end());
            m_nVerifyPending += toVerify.size();
            if (!toVerify.empty())
                m_cvVerify.notify_one();
            ++m_nHandled;
            // Waiters wait for everything queued before them: wake them once all
            // work has run dry, not after every job.
            if (m_dqJobs.empty() && m_nVerifyPending == 0)
                m_cvHandled.notify_all();
        }
    }
}

// Writes every VOD piece that the message covers completely and that is not yet
// present (the last VOD piece of the task may be short). Bytes of pieces the message
// covers only in part are not written: a VOD piece counts only when whole.
void CBTVODLFS::fn_vWritePiece(VODTaskEntry& entry, CBTVODPieceMessage* message,
                               std::vector<VerifyJob>& toVerify) {
    int64_t offset = 0;
    const uint8_t* data = nullptr;
    size_t length = 0;
    const int64_t total = entry.cInfo.nTotalLength;
    if (message->fn_bGetOffset(offset) && message->fn_bGetData(data, length) && offset >= 0 &&
        offset < total) {
        const int64_t end = std::min<int64_t>(offset + static_cast<int64_t>(length), total);
        const int64_t piece = VODTaskEntry::VOD_PIECE;
        for (int64_t k = (offset + piece - 1) / piece; k * piece < end; ++k) {
            const int64_t start = k * piece;
            const int64_t stop = std::min(start + piece, total);
            if (stop > end)
                break;
            const uint32_t vodPiece = static_cast<uint32_t>(k);
            if (entry.cVodPieces.fn_bAllSet(vodPiece, vodPiece))
                continue;
            const size_t count = static_cast<size_t>(stop - start);
            if (fn_nWriteTaskData(entry.vFiles, start, data + (start - offset), count) != count) {
                std::printf("CBTVODLFS: writing VOD piece %u of task %d failed\n", vodPiece,
                            entry.cInfo.nTaskKey);
                continue;
            }
            entry.cVodPieces.fn_vSetBit(vodPiece);
            const uint32_t torrentPiece = vodPiece / entry.fn_nVodPerTorrentPiece();
            uint32_t first = 0, last = 0;
            entry.fn_vVodRangeOf(torrentPiece, first, last);
            if (entry.cVodPieces.fn_bAllSet(first, last))
                fn_vTorrentPieceWritten(entry, torrentPiece, toVerify);
        }
    }
    fn_vSaveIfDue(entry);
}

void CBTVODLFS::fn_vTorrentPieceWritten(VODTaskEntry& entry, uint32_t piece,
                                        std::vector<VerifyJob>& toVerify) {
    if (entry.bVerifyPieces)
        toVerify.push_back({entry.cInfo.nTaskKey, entry.nSerial, piece});
    else
        entry.cTorrentPieces.fn_vSetBit(piece);
}

void CBTVODLFS::fn_vSaveIfDue(VODTaskEntry& entry) {
    if (CTimeService::fn_pGet()->fn_nGetMicros() - entry.nLastSaveMicros > SAVE_PERIOD_MICROS ||
        entry.cTorrentPieces.fn_fPercent() > 99.9f)
        fn_vSave(entry);
}

void CBTVODLFS::fn_vSave(VODTaskEntry& entry) {
    m_cIndex.fn_vSaveTask(entry);
    entry.nLastSaveMicros = CTimeService::fn_pGet()->fn_nGetMicros();
}
