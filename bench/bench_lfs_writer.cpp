// Writer throughput of the local file store: 256 MiB as 8 KiB PIECE messages
// queued to its writer thread (at most 8 MiB of them waiting), every 256 KiB
// torrent piece checked against its SHA-1, against a plain loop of fwrite of 8 KiB blocks to the
// same disk. The two alternate for three rounds and the best of each counts (the
// machine's speed wanders between runs). Prints both rates and the ratio
// ours/fwrite (goal: at least 0.5).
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

double fn_fPlainFwrite(const std::string& path, const std::vector<uint8_t>& data) {
    const auto start = std::chrono::steady_clock::now();
    CFileHolder file(std::fopen(path.c_str(), "wb"));
    if (!file.fn_bIsOpen())
        return 0;
    for (size_t at = 0; at < data.size(); at += BLOCK)
        std::fwrite(data.data() + at, 1, BLOCK, file.fn_pGet());
    if (!file.fn_bClose())
        return 0;
    return fn_fSecondsSince(start);
}

bool fn_bStoreWriter(const std::string& media, const std::vector<uint8_t>& data, double& seconds) {
    const BTVODTaskInfo info = fn_cLfsBenchTask(1, data, TOTAL);
    CBTVODLFS store;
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

int main(int argc, char** argv) {
    (void)argc;
    const std::string base = fn_sMakeLfsBenchFolder(argv[0]);
    if (base.empty())
        return 1;
    fn_vCreateNetBuffers();
    const std::vector<uint8_t> data = fn_vLfsBenchPattern(TOTAL);

    double plain = 0, ours = 0;
    bool complete = true;
    for (int round = 0; round < ROUNDS && complete; ++round) {
        ::sync();
        const double plainRound = fn_fPlainFwrite(base + "/plain.bin", data);
        std::filesystem::remove(base + "/plain.bin");
        ::sync();
        double oursRound = 0;
        complete = fn_bStoreWriter(base + "/media/", data, oursRound);
        std::filesystem::remove_all(base + "/media");
        plain = round == 0 ? plainRound : std::min(plain, plainRound);
        ours = round == 0 ? oursRound : std::min(ours, oursRound);
    }
    std::filesystem::remove_all(base);

    const double mib = static_cast<double>(TOTAL) / (1 << 20);
    std::printf("plain fwrite of 8 KiB blocks:       %8.1f MiB/s\n", mib / plain);
    std::printf("store writer, SHA-1 checked pieces: %8.1f MiB/s%s\n", mib / ours,
                complete ? "" : "  (INCOMPLETE)");
    std::printf("ratio ours/fwrite: %.2f (goal >= 0.5), best of %d rounds each\n", plain / ours,
                ROUNDS);
    // For reading the ratio: the checks alone cost this much of one core.
    const auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < TOTAL; at += LFS_BENCH_PIECE_LENGTH) {
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(data.data() + at, LFS_BENCH_PIECE_LENGTH, digest);
    }
    std::printf("SHA-1 alone, one thread:            %8.1f MiB/s\n", mib / fn_fSecondsSince(start));
    return complete ? 0 : 1;
}
