// What flushing the task files at each state save costs a download. Pieces arrive as
// 8 KiB PIECE messages at a steady pace (default 64 MiB/s, a fast download) for long
// enough that the store saves the task's state many times (every 2 s), once with the
// files' data flushed before each save (what ships) and once with the flush left out
// (as before it was added). The sender keeps to its schedule and catches up after a
// stall, and holds back, as the peer wire does, while more pieces wait for the disk
// than the connections allow. The timed part ends when the task is closed (its last
// save done), so the last flush counts too.
//
// At a pace the disk sustains, the throughput is the pace either way; the flush shows
// as the writer's stalls: the worst backlog (how far the disk fell behind the
// arriving pieces, in ms) and the time the sender was held back, which is when a
// real download would lose speed. Pushing the pace up (first argument, MiB/s) finds
// where the flushing store falls behind. As fast as possible would compare the disk
// with the page cache instead: without the flush a few GiB only reach memory within
// the run, and the kernel writes them out after it ends.
//
// Prints both variants, the throughput ratio with/without (goal: at least 0.9) and
// the CPU ratio. Arguments: [MiB/s [seconds]].
#include "CBTVODConnection.h"
#include "CBTVODLFS.h"
#include "LfsBench.h"
#include "NetBuffers.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr size_t BLOCK = 8192;
constexpr size_t PATTERN = 64u << 20;
constexpr double DEFAULT_RATE_MIB = 64;
constexpr double DEFAULT_SECONDS = 12;
// The sender looks at its schedule this often.
constexpr auto TICK = std::chrono::milliseconds(2);

enum class FlushMode { FLUSH_AT_SAVE, NO_FLUSH };

struct PacedResult {
    bool bComplete = false;
    double fSeconds = 0;
    double fWorstLagMs = 0; // most bytes waiting for the writer, as time at the pace
    double fHeldBackMs = 0; // time the sender waited for the disk
    double fCpuSeconds = 0; // the whole process: writer, verifiers and sender
};

double fn_fCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

PacedResult fn_cPacedWrites(const std::string& media, const std::vector<uint8_t>& pattern,
                            size_t total, double bytesPerSecond, FlushMode mode, int32_t key) {
    PacedResult result;
    const BTVODTaskInfo info = fn_cLfsBenchTask(key, pattern, total);
    CBTVODLFS store;
    if (mode == FlushMode::NO_FLUSH)
        store.fn_vSetFileFlush([](const std::vector<VODTaskFile>&) { return true; });
    store.fn_vInit(media);
    if (!store.fn_bOpenTask(info))
        return result;

    const double cpuStart = fn_fCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    size_t sent = 0;
    size_t worstBacklog = 0;
    std::chrono::steady_clock::duration heldBack{};
    while (sent < total) {
        const size_t due = std::min(
            total, static_cast<size_t>(fn_fSecondsSince(start) * bytesPerSecond) / BLOCK * BLOCK);
        while (sent < due) {
            const size_t pending = store.fn_nPendingWrites();
            worstBacklog = std::max(worstBacklog, pending);
            if (pending > CBTVODConnection::PENDING_WRITES_BOUND) {
                const auto waitStart = std::chrono::steady_clock::now();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                heldBack += std::chrono::steady_clock::now() - waitStart;
                continue;
            }
            CBTVODPieceMessage* message = CBTVODPieceMessage::fn_pCreate();
            if (!message || !message->fn_bFill(static_cast<int64_t>(sent),
                                               pattern.data() + sent % pattern.size(), BLOCK,
                                               LFS_BENCH_PIECE_LENGTH))
                return result;
            store.fn_vQueueWrite(info.nTaskKey, message);
            message->fn_vRelease();
            sent += BLOCK;
        }
        worstBacklog = std::max(worstBacklog, store.fn_nPendingWrites());
        std::this_thread::sleep_for(TICK);
    }
    store.fn_vDrainQueue();
    result.bComplete =
        store.fn_fProgress(info.nTaskKey) == 100.0f && store.fn_nHashFailures(info.nTaskKey) == 0;
    store.fn_vCloseTask(info);
    result.fSeconds = fn_fSecondsSince(start);
    result.fCpuSeconds = fn_fCpuSeconds() - cpuStart;
    result.fWorstLagMs = static_cast<double>(worstBacklog * BLOCK) / bytesPerSecond * 1000;
    result.fHeldBackMs = std::chrono::duration<double, std::milli>(heldBack).count();
    return result;
}

void fn_vPrintRow(const char* name, const PacedResult& r, size_t total) {
    const double mib = static_cast<double>(total) / (1 << 20);
    std::printf("%-24s %10.1f %12.0f %12.0f %10.2f%s\n", name, mib / r.fSeconds, r.fWorstLagMs,
                r.fHeldBackMs, r.fCpuSeconds / (mib / 1024), r.bComplete ? "" : "  (INCOMPLETE)");
}
} // namespace

int main(int argc, char** argv) {
    const double rateMib = argc > 1 ? std::atof(argv[1]) : DEFAULT_RATE_MIB;
    const double seconds = argc > 2 ? std::atof(argv[2]) : DEFAULT_SECONDS;
    // The task is whole patterns long and the store takes tasks below 2 GiB.
    const double wanted = rateMib * (1 << 20) * seconds;
    const size_t total = static_cast<size_t>(wanted / PATTERN + 0.5) * PATTERN;
    if (!(rateMib > 0 && seconds > 0) || total == 0 || total > (size_t{2000} << 20)) {
        std::fprintf(stderr,
                     "usage: %s [MiB/s [seconds]]: a pace and a time whose product is "
                     "64 MiB to 2000 MiB\n",
                     argv[0]);
        return 2;
    }
    const std::string base = fn_sMakeLfsBenchFolder(argv[0]);
    if (base.empty())
        return 1;
    fn_vCreateNetBuffers();
    const std::vector<uint8_t> pattern = fn_vLfsBenchPattern(PATTERN);
    const double bytesPerSecond = rateMib * (1 << 20);

    // Without the flush first: the sync after it writes out what it left in memory,
    // so that the flushing run starts on an idle disk as well.
    ::sync();
    const PacedResult without =
        fn_cPacedWrites(base + "/plain/", pattern, total, bytesPerSecond, FlushMode::NO_FLUSH, 1);
    ::sync();
    std::filesystem::remove_all(base + "/plain");
    const PacedResult with = fn_cPacedWrites(base + "/flushed/", pattern, total, bytesPerSecond,
                                             FlushMode::FLUSH_AT_SAVE, 2);
    std::filesystem::remove_all(base);

    std::printf("paced writes: %.0f MiB/s for %.0f s (%zu MiB), state saved every %.0f s\n",
                rateMib, static_cast<double>(total) / bytesPerSecond, total >> 20,
                CBTVODLFS::SAVE_PERIOD_MICROS / 1e6);
    std::printf("%-24s %10s %12s %12s %10s\n", "", "MiB/s", "worst lag ms", "held back ms",
                "CPU s/GiB");
    fn_vPrintRow("flush at each save", with, total);
    fn_vPrintRow("no flush", without, total);
    std::printf("ratio with/without flush: throughput %.3f (goal >= 0.9), CPU %.2f\n",
                without.fSeconds / with.fSeconds, with.fCpuSeconds / without.fCpuSeconds);
    return with.bComplete && without.bComplete ? 0 : 1;
}
