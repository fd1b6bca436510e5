// The store's verifier threads: read back each torrent piece whose VOD pieces are
// all written and compare its SHA-1 with the torrent's. A match completes the
// piece; a mismatch clears its VOD pieces (they are fetched again) and is counted.
// The same check runs on a resumed task's complete pieces before they are served.
#include "CBTVODLFS.h"

#include "Diagnostics.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

void CBTVODLFS::fn_vQueueVerify(const std::vector<VerifyJob>& jobs) {
    if (jobs.empty())
        return;
    {
        std::lock_guard<std::mutex> guard(m_mxQueue);
        m_dqVerify.insert(m_dqVerify.end(), jobs.begin(), jobs.end());
        m_nVerifyPending += jobs.size();
    }
    fn_vWakeVerifiers(jobs.size());
}

void CBTVODLFS::fn_vWakeVerifiers(size_t jobs) {
    if (jobs == 1)
        m_cvVerify.notify_one();
    else if (jobs > 1)
        m_cvVerify.notify_all();
}

void CBTVODLFS::fn_vVerifierLoop() {
    std::vector<uint8_t> chunk(256 * 1024);
    std::unique_lock<std::mutex> lock(m_mxQueue);
    while (m_bRunning) {
        m_cvVerify.wait_for(lock, std::chrono::milliseconds(100),
                            [this] { return !m_bRunning || !m_dqVerify.empty(); });
        while (m_bRunning && !m_dqVerify.empty()) {
            VerifyJob job = m_dqVerify.front();
            m_dqVerify.pop_front();
            lock.unlock();
            fn_vVerify(job, chunk);
            lock.lock();
            --m_nVerifyPending;
            if (m_dqJobs.empty() && m_nVerifyPending == 0)
                m_cvHandled.notify_all();
        }
    }
}

namespace {
struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
} // namespace

VODTaskEntry* CBTVODLFS::fn_pTaskOf(const VerifyJob& job) {
    VODTaskEntry* entry = fn_pFind(job.nTaskKey);
    return entry && entry->nSerial == job.nSerial ? entry : nullptr;
}

bool CBTVODLFS::fn_bPieceMatches(const VODTaskEntry& entry, uint32_t piece,
                                 std::vector<uint8_t>& chunk) {
    int64_t at = int64_t{piece} * entry.cInfo.nPieceLength;
    const int64_t end = std::min<int64_t>(at + entry.cInfo.nPieceLength, entry.cInfo.nTotalLength);
    std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    bool matches = context && EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) == 1;
    while (matches && at < end) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(chunk.size(), end - at));
        const size_t got = fn_nReadTaskData(entry.vFiles, at, chunk.data(), want);
        matches = got == want && EVP_DigestUpdate(context.get(), chunk.data(), got) == 1;
        at += static_cast<int64_t>(want);
    }
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    return matches && EVP_DigestFinal_ex(context.get(), digest, &digestLength) == 1 &&
           digestLength == 20 &&
           std::memcmp(digest, entry.cInfo.pPieceHashes->data() + 20 * size_t{piece}, 20) == 0;
}

void CBTVODLFS::fn_vClearVodPiecesOf(VODTaskEntry& entry, uint32_t piece) {
    uint32_t first = 0, last = 0;
    entry.fn_vVodRangeOf(piece, first, last);
    for (uint32_t i = first; i <= last; ++i)
        entry.cVodPieces.fn_vClearBit(i);
}

void CBTVODLFS::fn_vRejectPiece(VODTaskEntry& entry, uint32_t piece) {
    // What was written is kept as digests, so that the engine can tell later which
    // supplier sent wrong bytes.
    BTVODFailedPiece failed;
    failed.nPiece = piece;
    if (!fn_bDigestVodPieces(entry, piece, failed.vVodDigests))
        failed.vVodDigests.clear();
    // Its VOD pieces stay marked until the engine takes the failure: a late copy
    // arriving before then is not written, so the engine's record of who supplied
    // each VOD piece always matches the bytes on disk.
    entry.vFailedPieces.push_back(std::move(failed));
    ++entry.nHashFailures;
    fn_vPrintDiag(DIAG_ENGINE, "CBTVODLFS: torrent piece %u of task %d failed its hash check\n",
                  piece, entry.cInfo.nTaskKey);
}

// When the task closes while its piece is checked, the check is dropped: the saved
// state keeps the piece written but not complete, and the next resume checks it.
// The piece is read and hashed without a lock: the entry (and its descriptors)
// lives on while held, and nothing writes a piece whose VOD pieces are all present.
void CBTVODLFS::fn_vVerify(const VerifyJob& job, std::vector<uint8_t>& chunk) {
    EntryPtr entry;
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        if (!fn_pTaskOf(job))
            return;
        entry = m_mTasks[job.nTaskKey];
    }
    const bool matches = fn_bPieceMatches(*entry, job.nPiece, chunk);
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        if (fn_pTaskOf(job) != entry.get())
            return;
        if (matches)
            fn_vTorrentPieceComplete(*entry, job.nPiece);
        else
            fn_vRejectPiece(*entry, job.nPiece);
    }
    fn_vSaveIfDue(*entry);
}

// A piece a resume found complete is served only once its bytes match; otherwise
// its marks are taken back (on the disk as well, at once) and it is fetched again.
bool CBTVODLFS::fn_bCheckResumedPiece(VODTaskEntry& entry, uint32_t piece) {
    std::vector<uint8_t> chunk(256 * 1024);
    const bool matches = fn_bPieceMatches(entry, piece, chunk);
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        if (!entry.cUnchecked.fn_bTestBit(piece))
            return entry.cTorrentPieces.fn_bTestBit(piece);
        entry.cUnchecked.fn_vClearBit(piece);
        if (matches)
            return true;
        entry.cTorrentPieces.fn_vClearBit(piece);
        fn_vRejectPiece(entry, piece);
        fn_vClearVodPiecesOf(entry, piece);
        entry.bSaveAtOnce = true;
    }
    fn_vSaveIfDue(entry);
    return false;
}
