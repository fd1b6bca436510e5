/*
 * Builds what the store benchmarks share: a fixed pseudo-random pattern, a task whose piece hashes
 * are the SHA-1 of the pattern's pieces repeated to the task's length, a fresh scratch folder, and
 * elapsed steady-clock seconds.
 */
#include "LfsBench.h"

#include <openssl/sha.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

std::vector<uint8_t> fn_vLfsBenchPattern(size_t size) {
    std::vector<uint8_t> data(size);
    // The fixed seed makes every run write the same bytes.
    std::mt19937_64 rng(42);
    for (size_t at = 0; at + 8 <= size; at += 8) {
        const uint64_t v = rng();
        std::memcpy(data.data() + at, &v, 8);
    }
    return data;
}

BTVODTaskInfo fn_cLfsBenchTask(int32_t taskKey, const std::vector<uint8_t>& pattern, size_t total) {
    BTVODTaskInfo info;
    info.nTaskKey = taskKey;
    for (int i = 0; i < 20; ++i)
        info.aInfoHash[i] = static_cast<uint8_t>(taskKey * 20 + i + 1);
    info.nPieceLength = LFS_BENCH_PIECE_LENGTH;
    info.nPieceCount = static_cast<int32_t>(total / LFS_BENCH_PIECE_LENGTH);
    info.nTotalLength = static_cast<int32_t>(total);
    info.vFiles.push_back({info.nTotalLength, "bench.bin"});
    std::string patternHashes;
    for (size_t at = 0; at < pattern.size(); at += LFS_BENCH_PIECE_LENGTH) {
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(pattern.data() + at, LFS_BENCH_PIECE_LENGTH, digest);
        patternHashes.append(reinterpret_cast<const char*>(digest), sizeof digest);
    }
    std::string hashes;
    // One pattern's hashes are appended once for each pattern length in the task; a 64 MiB pattern
    // in a 256 MiB task gives four copies of 256 hashes.
    for (size_t at = 0; at < total; at += pattern.size())
        hashes += patternHashes;
    info.pPieceHashes = std::make_shared<const std::string>(std::move(hashes));
    return info;
}

std::string fn_sMakeLfsBenchFolder(const char* argv0) {
    std::string base =
        std::filesystem::absolute(argv0).parent_path().string() + "/lfs-bench-XXXXXX";
    // mkdtemp fills in the XXXXXX inside base's own buffer, so on success base is the new folder's
    // path.
    if (mkdtemp(base.data()))
        return base;
    std::fprintf(stderr, "cannot make a folder beside the benchmark: %s\n", std::strerror(errno));
    return {};
}

double fn_fSecondsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
