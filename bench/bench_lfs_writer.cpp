// Writer throughput of the local file store: 256 MiB as 8 KiB PIECE messages
// queued to its writer thread (at most 8 MiB of them waiting), every 256 KiB
// torrent piece checked against its SHA-1, against a plain loop of fwrite of 8 KiB blocks to the
// same disk. The store flushes the task's data to the disk before it saves the task
// complete, so it is compared with fwrite followed by fdatasync (goal: ours/fwrite at
// least 0.5); the store with its flush left out is compared with fwrite alone, which
// shows the cost of the writing and checking by themselves. The four alternate for three
// rounds and the best of each counts (the machine's speed wanders between runs).
#include "CBTVODLFS.h"
#include "CFileHolder.h"
#include "LfsBench.h"
#include "NetBuffers.h"

#include <openssl/sha.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr size_t TOTAL = 256u << 20;
constexpr size_t BLOCK = 8192;
constexpr size_t MAX_IN_FLIGHT = 1024; // 8 MiB of messages
constexpr int ROUNDS = 3;

enum class Durability { FLUSHED, IN_MEMORY };

double fn_fPlainFwrite(const std::string& path, const std::vector<uint8_t>& data,
                       Durability durability) {
    const auto start = std::chrono::steady_clock::now();
    CFileHolder file(std::fopen(path.c_str(), "wb"));
    if (!file.fn_bIsOpen())
        return 0;
    for (size_t at = 0; at < data.size(); at += BLOCK)
        std::fwrite(data.data() + at, 1, BLOCK, file.fn_pGet());
    if (durability == Durability::FLUSHED &&
        (std::fflush(file.fn_pGet()) != 0 || ::fdatasync(fileno(file.fn_pGet())) != 0))
        return 0;
    if (!file.fn_bClose())
        return 0;
    return fn_fSecondsSince(start);
}

bool fn_bStoreWriter(const std::string& media, const std::vector<uint8_t>& data,
                     Durability durability, double& seconds) {
    const BTVODTaskInfo info = fn_cLfsBenchTask(1, data, TOTAL);
    CBTVODLFS store;
    if (durability == Durability::IN_MEMORY)
        store.fn_vSetFileFlush([](const std::vector<VODTaskFile>&) { return true; });
    store.fn_vInit(media);
    if (!store.fn_bOpenTask(info))
        return false;
    const auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < TOTAL; at += BLOCK) {
        // Like a receiver, hold back while the writer is far behind, so that
        // message buffers are reused rather than 256 MiB of them made at once.
        while (store.fn_nPendingWrites() > MAX_IN_FLIGHT)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        CBTVODPieceMessage* message = CBTVODPieceMessage::fn_pCreate();
        if (!message || !message->fn_bFill(static_cast<int64_t>(at), data.data() + at, BLOCK,
                                           LFS_BENCH_PIECE_LENGTH))
            return false;
        store.fn_vQueueWrite(info.nTaskKey, message);
        message->fn_vRelease();
    }
    store.fn_vDrainQueue();
    seconds = fn_fSecondsSince(start);
    return store.fn_fProgress(info.nTaskKey) == 100.0f &&
           store.fn_nHashFailures(info.nTaskKey) == 0;
}
} // namespace

// The best time of each way of writing over the rounds.
struct BestTimes {
    double dPlain = 0;
    double dPlainFlushed = 0;
    double dStore = 0;
    double dStoreFlushed = 0;
};

void fn_vKeepBest(double& best, double seconds) {
    if (best == 0 || seconds < best)
        best = seconds;
}

int main(int argc, char** argv) {
    (void)argc;
    const std::string base = fn_sMakeLfsBenchFolder(argv[0]);
    if (base.empty())
        return 1;
    fn_vCreateNetBuffers();
    const std::vector<uint8_t> data = fn_vLfsBenchPattern(TOTAL);

    BestTimes best;
    bool complete = true;
    for (int round = 0; round < ROUNDS && complete; ++round) {
        for (const Durability durability : {Durability::IN_MEMORY, Durability::FLUSHED}) {
            const bool flushed = durability == Durability::FLUSHED;
            ::sync();
            const double plain = fn_fPlainFwrite(base + "/plain.bin", data, durability);
            std::filesystem::remove(base + "/plain.bin");
            complete = complete && plain > 0;
            fn_vKeepBest(flushed ? best.dPlainFlushed : best.dPlain, plain);
            ::sync();
            double ours = 0;
            complete = complete && fn_bStoreWriter(base + "/media/", data, durability, ours);
            std::filesystem::remove_all(base + "/media");
            fn_vKeepBest(flushed ? best.dStoreFlushed : best.dStore, ours);
        }
    }
    std::filesystem::remove_all(base);

    const double mib = static_cast<double>(TOTAL) / (1 << 20);
    const char* incomplete = complete ? "" : "  (INCOMPLETE)";
    std::printf("plain fwrite of 8 KiB blocks, then fdatasync:  %8.1f MiB/s\n",
                mib / best.dPlainFlushed);
    std::printf("store writer, SHA-1 checked, flushed:          %8.1f MiB/s%s\n",
                mib / best.dStoreFlushed, incomplete);
    std::printf("ratio ours/fwrite, both on the disk: %.2f (goal >= 0.5)\n",
                best.dPlainFlushed / best.dStoreFlushed);
    std::printf("plain fwrite of 8 KiB blocks, no flush:        %8.1f MiB/s\n", mib / best.dPlain);
    std::printf("store writer, SHA-1 checked, no flush:         %8.1f MiB/s%s\n", mib / best.dStore,
                incomplete);
    std::printf("ratio ours/fwrite, both in the page cache: %.2f; best of %d rounds each\n",
                best.dPlain / best.dStore, ROUNDS);
    // For reading the ratio: the checks alone cost this much of one core.
    const auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < TOTAL; at += LFS_BENCH_PIECE_LENGTH) {
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(data.data() + at, LFS_BENCH_PIECE_LENGTH, digest);
    }
    std::printf("SHA-1 alone, one thread:                       %8.1f MiB/s\n",
                mib / fn_fSecondsSince(start));
    return complete ? 0 : 1;
}
