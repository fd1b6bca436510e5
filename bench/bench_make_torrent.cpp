// Making a torrent for a 1 GiB file: fn_bMakeTorrent against mktorrent on the same
// file with the same piece length (2^18), alternating, best of five each; prints
// both times and the ratio ours/mktorrent. The piece hashes of both must agree.
#include "BencodeDecoder.h"
#include "CByteBuffer.h"
#include "CTorrentInfo.h"
#include "TestCommand.h"
#include "TestFiles.h"
#include "TestTempDir.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {
// 2^30 bytes gives 4096 pieces of 2^18 bytes.
constexpr int64_t FILE_SIZE = int64_t{1} << 30;
constexpr int ROUNDS = 5;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The "pieces" string of a torrent file, or empty.
std::string piecesOf(const std::string& path) {
    // Each step falls back to null, so a missing, undecodable or incomplete file yields an empty
    // string.
    std::string bytes = fn_sReadFile(path);
    auto root = fn_pDecodeBencode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const CBencodeNode* info = root ? root->fn_pFind("info") : nullptr;
    const CBencodeNode* pieces = info ? info->fn_pFind("pieces") : nullptr;
    return pieces ? pieces->fn_rGetBytes() : std::string();
}

// The fixed seed makes the file identical in every run. Blocks of 2^20 words × 8 bytes are 8 MiB,
// and 128 of them fill 1 GiB exactly. The loop stops as soon as the stream fails, and the function
// then returns false.
bool writeMedia(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 random(7);
    std::vector<uint64_t> block(1 << 20); // 8 MiB
    for (int64_t written = 0; written < FILE_SIZE && out;
         written += static_cast<int64_t>(block.size() * 8)) {
        for (uint64_t& word : block)
            word = random();
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size() * 8));
    }
    return static_cast<bool>(out);
}
} // namespace

int main() {
    if (!fn_bProgramInstalled("mktorrent")) {
        std::fprintf(stderr, "bench_make_torrent: mktorrent is missing (scripts/deps)\n");
        return 1;
    }
    const CTestTempDir folder;
    const std::string media = folder.fn_sFile("media.rmvb");
    const std::string ours = folder.fn_sFile("ours.torrent");
    const std::string theirs = folder.fn_sFile("mktorrent.torrent");
    // Stays 1 unless every round succeeds and the hashes agree.
    int status = 1;
    if (writeMedia(media)) {
        // Both programs read the file from the page cache: read it once first.
        fn_sReadFile(media);
        double bestOurs = 1e9;
        double bestTheirs = 1e9;
        // -l 18 sets mktorrent's piece length to 2^18, the same as ours; its output is discarded.
        const std::string command = "mktorrent -l 18 -a http://127.0.0.1:6969/announce -o '" +
                                    theirs + "' '" + media + "' >/dev/null 2>&1";
        bool ok = true;
        // A failed round ends the loop; ok carries that failure to the report below.
        for (int round = 0; round < ROUNDS && ok; ++round) {
            CTorrentInfo maker;
            auto start = std::chrono::steady_clock::now();
            ok = maker.fn_bMakeTorrent(media, "media", ours, "http://127.0.0.1:6969/announce");
            bestOurs = std::min(bestOurs, seconds(start));
            // The old mktorrent output is removed first, so each round writes it anew.
            std::filesystem::remove(theirs);
            start = std::chrono::steady_clock::now();
            // && skips mktorrent once our round has failed.
            ok = ok && std::system(command.c_str()) == 0;
            bestTheirs = std::min(bestTheirs, seconds(start));
        }
        if (!ok) {
            std::fprintf(stderr, "bench_make_torrent: a torrent could not be made\n");
        } else if (piecesOf(ours).empty() || piecesOf(ours) != piecesOf(theirs)) {
            std::fprintf(stderr, "bench_make_torrent: the piece hashes differ from mktorrent's\n");
        } else {
            const double mib = static_cast<double>(FILE_SIZE) / (1 << 20);
            std::printf("make torrent, 1 GiB, 262144-byte pieces (best of %d)\n", ROUNDS);
            std::printf("  ours       %.3f s  %.0f MiB/s\n", bestOurs, mib / bestOurs);
            std::printf("  mktorrent  %.3f s  %.0f MiB/s\n", bestTheirs, mib / bestTheirs);
            std::printf("  ratio ours/mktorrent = %.2f (goal <= 1.0)\n", bestOurs / bestTheirs);
            status = 0;
        }
    }
    return status;
}
