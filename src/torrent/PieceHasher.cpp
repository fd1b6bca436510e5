/*
 * Computes the SHA-1 of every fixed-length piece of an open file into one string, 20 bytes per
 * piece in piece order. fn_bHashFilePieces reads pieces in order on the calling thread, using
 * buffers from CHashPipeline. The pipeline hands filled buffers to up to MAX_HASHERS hasher
 * threads and takes them back through a free queue. Each hasher writes its digest straight into
 * the piece's own slot, so the order in which pieces finish does not matter. The reader closes the
 * pipeline and joins every hasher before returning, after success and after a read failure alike.
 */
#include "PieceHasher.h"

#include "CSha1.h"
#include "ErrorOut.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr unsigned MAX_HASHERS = 8;
// Pieces read ahead of the hashers, per hasher.
constexpr size_t BUFFERS_PER_HASHER = 4;
constexpr auto PROGRESS_PERIOD = std::chrono::milliseconds(200);

// One piece in flight: its bytes, its index in the file, and how many bytes of vBytes are used,
// since the last piece is usually shorter.
struct CPieceBuffer {
    std::vector<uint8_t> vBytes;
    int64_t nIndex = 0;
    size_t nLength = 0;
};

// The calling thread reads the file once, front to back, one piece per buffer (a
// single sequential reader keeps the disk's read-ahead working); hasher threads
// take the filled buffers and give them back.
class CHashPipeline {
public:
    CHashPipeline(int32_t pieceLength, unsigned hashers, std::string& hashes) : m_rHashes(hashes) {
        // The buffer count bounds how far reading runs ahead. For example, 8 hashers with
        // 262144-byte pieces hold 32 buffers, or 8 MiB.
        m_vBuffers.resize(hashers * BUFFERS_PER_HASHER);
        for (CPieceBuffer& buffer : m_vBuffers) {
            buffer.vBytes.resize(static_cast<size_t>(pieceLength));
            m_dFree.push_back(&buffer);
        }
    }

    // A free buffer; waits while every buffer is being filled or hashed.
    CPieceBuffer* fn_pTakeFree() {
        std::unique_lock<std::mutex> lock(m_mxQueues);
        m_cvFree.wait(lock, [&] { return !m_dFree.empty(); });
        CPieceBuffer* buffer = m_dFree.front();
        m_dFree.pop_front();
        return buffer;
    }

    void fn_vPutFilled(CPieceBuffer* buffer) {
        {
            std::lock_guard<std::mutex> guard(m_mxQueues);
            m_dFilled.push_back(buffer);
        }
        m_cvFilled.notify_one();
    }

    // No more pieces will come: hashers finish what is queued and end.
    void fn_vClose() {
        {
            std::lock_guard<std::mutex> guard(m_mxQueues);
            m_bClosed = true;
        }
        m_cvFilled.notify_all();
    }

    void fn_vHash() {
        CSha1 sha;
        for (;;) {
            CPieceBuffer* buffer;
            {
                std::unique_lock<std::mutex> lock(m_mxQueues);
                // A hasher leaves only when the filled queue is empty and the pipeline is closed,
                // so pieces queued before fn_vClose are still hashed.
                m_cvFilled.wait(lock, [&] { return !m_dFilled.empty() || m_bClosed; });
                if (m_dFilled.empty())
                    return;
                buffer = m_dFilled.front();
                m_dFilled.pop_front();
            }
            fn_vHashOne(buffer, sha);
        }
    }

    // Hashes one filled buffer and gives it back.
    void fn_vHashOne(CPieceBuffer* buffer, CSha1& sha) {
        sha.fn_vInit();
        sha.fn_vUpdate(buffer->vBytes.data(), buffer->nLength);
        // Each piece has its own 20-byte slot at nIndex * 20, so hashers write without the lock.
        // `hashes` must already have its final size and must not change while they run.
        sha.fn_vFinal(reinterpret_cast<uint8_t*>(m_rHashes.data()) +
                      buffer->nIndex * CSha1::DIGEST_SIZE);
        // The counter is atomic because the reader thread reads it for progress while hashers add
        // to it.
        m_nHashed += static_cast<int64_t>(buffer->nLength);
        {
            std::lock_guard<std::mutex> guard(m_mxQueues);
            m_dFree.push_back(buffer);
        }
        m_cvFree.notify_one();
    }

    int64_t fn_nHashed() const { return m_nHashed.load(); }

private:
    std::string& m_rHashes;
    std::vector<CPieceBuffer> m_vBuffers;
    std::mutex m_mxQueues;
    std::condition_variable m_cvFree;
    std::condition_variable m_cvFilled;
    std::deque<CPieceBuffer*> m_dFree;
    std::deque<CPieceBuffer*> m_dFilled;
    bool m_bClosed = false;
    std::atomic<int64_t> m_nHashed{0};
};

bool readFully(int fd, uint8_t* out, int64_t offset, size_t length) {
    while (length > 0) {
        // pread may return fewer bytes than asked, so the loop goes on from where it stopped. It
        // retries on EINTR and fails on an error, or on end of file (0) before `length` bytes are
        // read.
        ssize_t n = pread(fd, out, length, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        offset += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}
} // namespace

bool fn_bHashFilePieces(int fd, int64_t size, int32_t pieceLength, std::string& hashes,
                        const std::function<void(int64_t, int64_t)>& progress, std::string* error) {
    if (size <= 0 || pieceLength <= 0) {
        return fn_bSetError(error, "nothing to hash");
    }
    // The count is rounded up: 1,000,000 bytes at 262144 gives 4 pieces, the last one 213568 bytes
    // long.
    const int64_t pieces = (size + pieceLength - 1) / pieceLength;
    hashes.assign(static_cast<size_t>(pieces) * CSha1::DIGEST_SIZE, '\0');
    // A read-pattern hint only; its result is not checked.
    posix_fadvise(fd, 0, size, POSIX_FADV_SEQUENTIAL);
    // hardware_concurrency may report 0, and the clamp keeps the count from 1 to MAX_HASHERS.
    // Capping it at the piece count means a single piece starts a single hasher.
    unsigned hashers = std::clamp(std::thread::hardware_concurrency(), 1u, MAX_HASHERS);
    hashers = static_cast<unsigned>(std::min<int64_t>(hashers, pieces));
    CHashPipeline pipeline(pieceLength, hashers, hashes);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < hashers; ++i) {
        try {
            threads.emplace_back([&pipeline] { pipeline.fn_vHash(); });
        } catch (const std::system_error&) {
            break; // fewer hashers still hash every piece
        }
    }
    CSha1 ownSha;
    bool read = true;
    auto lastReport = std::chrono::steady_clock::now();
    for (int64_t index = 0; index < pieces; ++index) {
        // Blocks until a hasher gives a buffer back, so reading never runs further ahead than the
        // buffer count.
        CPieceBuffer* buffer = pipeline.fn_pTakeFree();
        buffer->nIndex = index;
        buffer->nLength =
            static_cast<size_t>(std::min<int64_t>(pieceLength, size - index * pieceLength));
        // A read failure stops reading; pieces already queued are still hashed before the call
        // returns false.
        if (!readFully(fd, buffer->vBytes.data(), index * pieceLength, buffer->nLength)) {
            read = false;
            break;
        }
        if (threads.empty())
            pipeline.fn_vHashOne(buffer, ownSha); // no hasher could be started
        else
            pipeline.fn_vPutFilled(buffer);
        // Progress is reported from this thread at most every 200 ms. It counts only bytes already
        // hashed, so it trails the reading.
        if (progress && std::chrono::steady_clock::now() - lastReport >= PROGRESS_PERIOD) {
            lastReport = std::chrono::steady_clock::now();
            progress(pipeline.fn_nHashed(), size);
        }
    }
    // Closing must come before joining: hashers waiting on an empty queue would otherwise never
    // wake. The pipeline lives on this stack frame and must outlive every thread.
    pipeline.fn_vClose();
    for (std::thread& thread : threads)
        thread.join();
    if (!read) {
        return fn_bSetError(error, "the media file could not be read to its end");
    }
    // The final report reaches size of size only when every piece was read.
    if (progress)
        progress(size, size);
    return true;
}
