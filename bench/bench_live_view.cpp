// One live source and six viewers on loopback, VLC as the origin and opentracker as
// the tracker, for 120 s (LARKSPUR_BENCH_SECONDS sets another length); one viewer is
// killed halfway and a new one started in its place. Printed: each viewer's
// continuity (data packets / (data packets + stubs) that went into its packet
// window; goal >= 0.99), the P2P offload (bytes the source uploaded / bytes the
// viewers received; goal <= 0.5), and the start-up of a viewer that joins after the
// run: seconds until its window is 99 % full, as a ratio to 507 / packet rate, the
// time the source itself needs to fill its window (goal <= 0.6).
#include "InfoHash.h"
#include "LiveE2eSupport.h"
#include "LoopbackSockets.h"
#include "TestWait.h"
#include "TrackerTestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int VIEWERS = 6;
constexpr int STARTUP_LIMIT_S = 400;

std::string lastLine(const std::string& text) {
    const size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos)
        return std::string();
    const size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start + 1));
}

unsigned long long numberAfter(const std::string& line, const std::string& label) {
    const size_t at = line.rfind(label);
    return at == std::string::npos ? 0
                                   : std::strtoull(line.c_str() + at + label.size(), nullptr, 10);
}

// The source's window numbers "(first-last)" of its last status line.
bool sourceWindow(const le::LiveSourceNode& source, unsigned long& first, unsigned long& last) {
    const std::string line = lastLine(source.errors());
    const size_t at = line.find('(');
    return at != std::string::npos &&
           std::sscanf(line.c_str() + at, "(%lu-%lu)", &first, &last) == 2;
}

struct Counts {
    unsigned long long packets = 0, stubs = 0, received = 0;
};

Counts countsOf(const le::LiveViewNode& viewer) {
    const std::string line = lastLine(viewer.errors());
    return Counts{numberAfter(line, "packets "), numberAfter(line, "stubs "),
                  numberAfter(line, "received ")};
}

int fail(const std::string& what) {
    std::fprintf(stderr, "bench_live_view: %s\n", what.c_str());
    return 1;
}
} // namespace

int main() {
    const char* seconds = std::getenv("LARKSPUR_BENCH_SECONDS");
    const int runSeconds = seconds ? std::atoi(seconds) : 120;
    // LARKSPUR_BENCH_NODE runs another build of the node (an earlier one, to compare).
    const char* nodeOverride = std::getenv("LARKSPUR_BENCH_NODE");
    const std::string node = nodeOverride ? nodeOverride : LARKSPUR_NODE;
    std::string error, media;
    if (!le::inputMedia(LIVE_E2E_CACHE, media, error))
        return fail(error);
    le::VlcOrigin origin;
    if (!origin.start(media, fn_nFreeLoopbackPort(), error))
        return fail(error);
    const std::string header = le::waitForOriginHeader(origin.port(), 15000);
    if (header.empty())
        return fail("the origin gave no stream header");
    const std::string id = le::channelIdOf(header);
    const std::string hex = fn_sHashToHex(reinterpret_cast<const uint8_t*>(id.data()));
    tt::OpenTracker tracker;
    if (!tracker.start({hex}, error))
        return fail(error);
    le::LiveSourceNode source;
    if (!source.start(node, origin.url(), tracker.port(), fn_nFreeLoopbackPort(), "bench", error) ||
        source.waitForLink(30000).empty())
        return fail("the source node did not start: " + source.errors());

    const auto start = Clock::now();
    unsigned long firstSeq = 0, startLast = 0;
    fn_bWaitFor([&] { return sourceWindow(source, firstSeq, startLast); }, 10000);
    std::vector<std::unique_ptr<le::LiveViewNode>> viewers;
    for (int i = 0; i < VIEWERS; ++i) {
        viewers.push_back(std::make_unique<le::LiveViewNode>());
        if (!viewers.back()->start(node, hex, tracker.port(), error))
            return fail(error);
    }
    std::this_thread::sleep_for(std::chrono::seconds(runSeconds / 2));
    const Counts killed = countsOf(*viewers.back());
    viewers.back()->killNow();
    viewers.back() = std::make_unique<le::LiveViewNode>();
    if (!viewers.back()->start(node, hex, tracker.port(), error))
        return fail(error);
    std::this_thread::sleep_for(std::chrono::seconds(runSeconds - runSeconds / 2));

    unsigned long long received = killed.received;
    std::printf("viewer continuity (goal >= 0.99):\n");
    for (int i = 0; i < VIEWERS; ++i) {
        const Counts counts = countsOf(*viewers[i]);
        received += counts.received;
        const unsigned long long total = counts.packets + counts.stubs;
        std::printf("  viewer %d%s: %llu packets, %llu stubs, continuity %.3f\n", i,
                    i == VIEWERS - 1 ? " (restarted at half time)" : "", counts.packets,
                    counts.stubs, total ? static_cast<double>(counts.packets) / total : 0.0);
    }
    const unsigned long long uploaded = numberAfter(lastLine(source.errors()), "uploaded ");
    std::printf("P2P offload: source uploaded %llu bytes, viewers received %llu bytes: %.3f "
                "(goal <= 0.5)\n",
                uploaded, received, received ? static_cast<double>(uploaded) / received : 0.0);

    unsigned long endFirst = 0, endLast = 0;
    sourceWindow(source, endFirst, endLast);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double packetRate = static_cast<double>(endLast - startLast) / elapsed;
    le::LiveViewNode late;
    if (packetRate <= 0 || !late.start(node, hex, tracker.port(), error))
        return fail("no packet rate or no late viewer: " + error);
    const auto joined = Clock::now();
    const bool filled = fn_bWaitFor(
        [&] {
            return lastLine(late.errors()).rfind("window 99%", 0) == 0 ||
                   lastLine(late.errors()).rfind("window 100%", 0) == 0;
        },
        STARTUP_LIMIT_S * 1000);
    const double startup = std::chrono::duration<double>(Clock::now() - joined).count();
    const double reference = 507.0 / packetRate;
    std::printf("late viewer start-up: %s%.1f s to a 99%% window; the source needs 507 / %.2f "
                "packets/s = %.1f s: ratio %.2f (goal <= 0.6)\n",
                filled ? "" : "more than ", startup, packetRate, reference, startup / reference);
    late.stop();
    for (auto& viewer : viewers)
        viewer->stop();
    source.stop();
    return 0;
}
