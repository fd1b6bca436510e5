// Writer throughput of the local file store: 256 MiB as 8 KiB PIECE messages
// queued to its writer thread (at most 8 MiB of them waiting), every 256 KiB
// torrent piece checked against its SHA-1, against a plain loop of fwrite of 8 KiB blocks to the
// same disk. The two alternate for three rounds and the best of each counts (the
// machine's speed wanders between runs). Prints both rates and the ratio
// ours/fwrite (goal: at least 0.5).
#include "CBTVODLFS.h"
#include "CFileHolder.h"
#include "NetBuffers.h"

#include <openssl/sha.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr size_t TOTAL = 256u << 20;
constexpr size_t BLOCK = 8192;
constexpr int32_t PIECE_LENGTH = 256 * 1024;
constexpr size_t MAX_IN_FLIGHT = 1024; // 8 MiB of messages
constexpr int ROUNDS = 3;

double fn_fSeconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double fn_fPlainFwrite(const std::string& path, const std::vector<uint8_t>& data) {
    const auto start = std::chrono::steady_clock::now();
    CFileHolder file(std::fopen(path.c_str(), "wb"));
    if (!file.fn_bIsOpen())
        return 0;
    for (size_t at = 0; at < data.size(); at += BLOCK)
        std::fwrite(data.data() + at, 1, BLOCK, file.fn_pGet());
    if (!file.fn_bClose())
        return 0;
    return fn_fSeconds(start);
}

bool fn_bStoreWriter(const std::string& media, const std::vector<uint8_t>& data, double& seconds) {
    BTVODTaskInfo info;
    info.nTaskKey = 1;
    for (int i = 0; i < 20; ++i)
        info.aInfoHash[i] = static_cast<uint8_t>(i + 1);
    info.nPieceLength = PIECE_LENGTH;
    info.nPieceCount = static_cast<int32_t>(TOTAL / PIECE_LENGTH);
    info.nTotalLength = static_cast<int32_t>(TOTAL);
    info.vFiles.push_back({info.nTotalLength, "bench.bin"});
    std::string hashes;
    for (size_t at = 0; at < TOTAL; at += PIECE_LENGTH) {
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(data.data() + at, PIECE_LENGTH, digest);
        hashes.append(reinterpret_cast<const char*>(digest), sizeof digest);
    }
    info.pPieceHashes = std::make_shared<const std::string>(std::move(hashes));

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
        if (!message ||
            !message->fn_bFill(static_cast<int64_t>(at), data.data() + at, BLOCK, PIECE_LENGTH))
            return false;
        store.fn_vQueueWrite(info.nTaskKey, message);
        message->fn_vRelease();
    }
    store.fn_vDrainQueue();
    seconds = fn_fSeconds(start);
    return store.fn_fProgress(info.nTaskKey) == 100.0f &&
           store.fn_nHashFailures(info.nTaskKey) == 0;
}
} // namespace

int main(int argc, char** argv) {
    (void)argc;
    std::string base =
        std::filesystem::absolute(argv[0]).parent_path().string() + "/lfs-bench-XXXXXX";
    if (!mkdtemp(base.data())) {
        std::fprintf(stderr, "cannot make a folder beside the benchmark\n");
        return 1;
    }
    fn_vCreateNetBuffers();
    std::vector<uint8_t> data(TOTAL);
    std::mt19937_64 rng(42);
    for (size_t at = 0; at < TOTAL; at += 8) {
        const uint64_t v = rng();
        std::memcpy(data.data() + at, &v, 8);
    }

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
    for (size_t at = 0; at < TOTAL; at += PIECE_LENGTH) {
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(data.data() + at, PIECE_LENGTH, digest);
    }
    std::printf("SHA-1 alone, one thread:            %8.1f MiB/s\n", mib / fn_fSeconds(start));
    return complete ? 0 : 1;
}
