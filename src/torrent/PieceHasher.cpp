#include "PieceHasher.h"

#include "CSha1.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// Bytes of consecutive pieces one worker takes at a time, so that each worker reads
// long stretches of the file.
constexpr int64_t CHUNK_TARGET = 8 * 1024 * 1024;
constexpr unsigned MAX_WORKERS = 8;

class CHashJob {
public:
    CHashJob(int fd, int64_t size, int32_t pieceLength, std::string& hashes)
        : m_nFd(fd), m_nSize(size), m_nPieceLength(pieceLength), m_rHashes(hashes) {
        m_nPiecesPerChunk = std::max<int64_t>(1, CHUNK_TARGET / pieceLength);
        m_nPieces = (size + pieceLength - 1) / pieceLength;
        m_nChunks = (m_nPieces + m_nPiecesPerChunk - 1) / m_nPiecesPerChunk;
    }

    // Takes chunks until none is left or a read failed.
    void fn_vWork() {
        CSha1 sha;
        // One piece at a time: the buffer stays in the processor's cache between the
        // copy out of the page cache and the hashing.
        std::vector<uint8_t> piece(static_cast<size_t>(m_nPieceLength));
        for (;;) {
            int64_t chunk = m_nNextChunk.fetch_add(1);
            if (chunk >= m_nChunks || m_bFailed)
                break;
            int64_t first = chunk * m_nPiecesPerChunk;
            int64_t last = std::min(first + m_nPiecesPerChunk, m_nPieces);
            for (int64_t index = first; index < last; ++index) {
                int64_t offset = index * m_nPieceLength;
                int64_t length = std::min<int64_t>(m_nPieceLength, m_nSize - offset);
                if (!fn_bReadFully(piece.data(), offset, length)) {
                    m_bFailed = true;
                    break;
                }
                sha.fn_vInit();
                sha.fn_vUpdate(piece.data(), static_cast<size_t>(length));
                sha.fn_vFinal(reinterpret_cast<uint8_t*>(m_rHashes.data()) +
                              index * CSha1::DIGEST_SIZE);
                m_nDone += length;
            }
            m_cvProgress.notify_one();
        }
        std::lock_guard<std::mutex> guard(m_mxProgress);
        ++m_nFinished;
        m_cvProgress.notify_one();
    }

    // Waits for `workers` workers, reporting progress meanwhile.
    void fn_vWait(unsigned workers, const std::function<void(int64_t, int64_t)>& progress) {
        std::unique_lock<std::mutex> lock(m_mxProgress);
        while (m_nFinished < workers) {
            m_cvProgress.wait_for(lock, std::chrono::milliseconds(200));
            if (progress) {
                lock.unlock();
                progress(m_nDone.load(), m_nSize);
                lock.lock();
            }
        }
    }

    bool fn_bFailed() const { return m_bFailed; }
    int64_t fn_nChunks() const { return m_nChunks; }

private:
    bool fn_bReadFully(uint8_t* out, int64_t offset, int64_t length) {
        while (length > 0) {
            ssize_t n = pread(m_nFd, out, static_cast<size_t>(length), offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            out += n;
            offset += n;
            length -= n;
        }
        return true;
    }

    int m_nFd;
    int64_t m_nSize;
    int64_t m_nPieceLength;
    std::string& m_rHashes;
    int64_t m_nPiecesPerChunk;
    int64_t m_nPieces;
    int64_t m_nChunks;
    std::atomic<int64_t> m_nNextChunk{0};
    std::atomic<int64_t> m_nDone{0};
    std::atomic<bool> m_bFailed{false};
    std::mutex m_mxProgress;
    std::condition_variable m_cvProgress;
    unsigned m_nFinished = 0;
};
} // namespace

bool fn_bHashFilePieces(int fd, int64_t size, int32_t pieceLength, std::string& hashes,
                        const std::function<void(int64_t, int64_t)>& progress, std::string& error) {
    if (size <= 0 || pieceLength <= 0) {
        error = "nothing to hash";
        return false;
    }
    int64_t pieces = (size + pieceLength - 1) / pieceLength;
    hashes.assign(static_cast<size_t>(pieces) * CSha1::DIGEST_SIZE, '\0');
    posix_fadvise(fd, 0, size, POSIX_FADV_SEQUENTIAL);
    CHashJob job(fd, size, pieceLength, hashes);
    // One worker more than processors, so that hashing goes on while a worker waits
    // for the disk.
    unsigned workers = std::clamp(std::thread::hardware_concurrency() + 1, 2u, MAX_WORKERS);
    workers = static_cast<unsigned>(std::min<int64_t>(workers, job.fn_nChunks()));
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers; ++i) {
        try {
            threads.emplace_back([&job] { job.fn_vWork(); });
        } catch (const std::system_error&) {
            break; // fewer threads still hash every piece
        }
    }
    // The calling thread reports progress while the workers hash; it hashes itself
    // only when no worker could be started.
    if (threads.empty())
        job.fn_vWork();
    job.fn_vWait(threads.empty() ? 1 : static_cast<unsigned>(threads.size()), progress);
    for (std::thread& thread : threads)
        thread.join();
    if (job.fn_bFailed()) {
        error = "the media file could not be read to its end";
        return false;
    }
    if (progress)
        progress(size, size);
    return true;
}
