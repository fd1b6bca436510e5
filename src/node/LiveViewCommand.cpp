/*
 * Runs the live-view command. It checks the arguments, turns the source into a 20-byte channel id,
 * starts the node with the tracker URL, attaches a virtual player and asks the bridge to play the
 * channel. It then polls for a stop signal every 100 ms and, at most once a second, ticks the node
 * and prints a line from the distribution pool's counters. Bad arguments exit 2, engines that fail
 * exit 1, and a stop exits 0.
 */
#include "LiveViewCommand.h"

#include "CNodeBridge.h"
#include "CVirtualPlayerFrame.h"
#include "Diagnostics.h"
#include "DiveMediator.h"
#include "InfoHash.h"
#include "LiveChannel.h"
#include "LiveDistributionEngine.h"
#include "LiveStatusLine.h"
#include "NodeStatus.h"

#include <chrono>
#include <cstdio>
#include <string_view>

namespace {
constexpr std::string_view LINK_SCHEME = "lklive://";
constexpr size_t HEX_DIGITS = 40;

struct LiveViewArgs {
    std::string sSource;
    std::string sTracker;
};

// Takes --tracker, where a repeated one overwrites the earlier value, and the first argument not
// starting with "--" as the source. A second positional argument or any other option is rejected.
bool parseArgs(const std::vector<std::string>& args, LiveViewArgs& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--tracker") {
            if (i + 1 >= args.size()) {
                error = "--tracker needs a value";
                return false;
            }
            out.sTracker = args[++i];
        } else if (out.sSource.empty() && !arg.starts_with("--")) {
            out.sSource = arg;
        } else {
            error = "unknown argument '" + arg + "'";
            return false;
        }
    }
    if (out.sSource.empty() || out.sTracker.empty()) {
        error = "live-view wants SOURCE (an lklive:// link or 40 hex digits) and --tracker URL";
        return false;
    }
    return true;
}
} // namespace

bool fn_bParseChannelSource(const std::string& text, std::array<uint8_t, 20>& id) {
    std::string_view rest = text;
    if (rest.starts_with(LINK_SCHEME)) {
        rest.remove_prefix(LINK_SCHEME.size());
        if (rest.size() > HEX_DIGITS && rest[HEX_DIGITS] != '/')
            return false;
    } else if (rest.size() != HEX_DIGITS) {
        return false;
    }
    // The size check rejects a link with fewer than 40 characters after the scheme; only the first
    // 40 are decoded into id.
    return rest.size() >= HEX_DIGITS && fn_bHexToHash(rest.substr(0, HEX_DIGITS), id.data());
}

int fn_nRunLiveView(const NodeOptions& options) {
    LiveViewArgs args;
    std::string error;
    std::array<uint8_t, 20> id{};
    if (!parseArgs(options.vArgs, args, error)) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-node: %s\n", error.c_str());
        return 2;
    }
    if (!fn_bParseChannelSource(args.sSource, id)) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-node: '%s' is no lklive:// link or channel id\n",
                      args.sSource.c_str());
        return 2;
    }
    CNodeBridge node;
    if (!node.fn_bStart(true, args.sTracker, error)) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-node: %s\n", error.c_str());
        return 1;
    }
    // The channel plays through the bridge as in the desktop client: the virtual
    // player starts once the window is full.
    CEngineBridge& bridge = node.fn_rBridge();
    CVirtualPlayerFrame frame;
    bridge.AttachPlayer(&frame);
    bridge.PlayLiveChannel(id, "live");
    CBridgeEngines& engines = node.fn_rEngines();
    // The channel engine is looked up only after PlayLiveChannel; a null one means the live
    // engines were not brought up.
    if (!engines.fn_pChannel()) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-node: the live engines did not start\n");
        return 1;
    }
    fn_vPrintDiag(DIAG_FRONT_END, "live-view: serving players on port %u, channel %s\n",
                  bridge.fn_usListenPort(), fn_sHashToHex(id.data()).c_str());
    LiveChannel& channel = *engines.fn_pChannel();
    LiveDistributionClientsMgr& pool = engines.fn_pMediator()->GetDistribution()->GetPool();
    bool playing = false;
    auto lastStatus = std::chrono::steady_clock::now();
    // The first counters are read before the loop, so the first status line's rates cover only the
    // first interval.
    DistributionStats last = pool.GetStats();
    while (!node.fn_bWaitForStop(100)) {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - lastStatus).count();
        // The 100 ms wait keeps the stop check responsive, while this skip limits ticks and status
        // lines to about one a second.
        if (seconds < 1.0)
            continue;
        node.fn_vTick();
        if (!playing && frame.fn_bPlaying()) {
            playing = true;
            fn_vPrintDiag(DIAG_FRONT_END, "live_play\n");
        }
        const DistributionStats stats = pool.GetStats();
        LiveViewStatus status;
        status.nFillPercent = channel.GetWindow().GetFillPercent();
        status.sState = fn_sSchedulingStateText(stats.eState);
        status.nNeighbours = stats.nNeighbours;
        // Each rate is the byte delta since the last line over the measured seconds. For example,
        // 42188 more bytes in 1.0 s shows as 41.2 KB/s once the status line divides by 1024.
        status.dDownBytesPerSecond = static_cast<double>(stats.nBytesIn - last.nBytesIn) / seconds;
        status.dUpBytesPerSecond = static_cast<double>(stats.nBytesOut - last.nBytesOut) / seconds;
        status.nPackets = stats.nFlushedData;
        status.nStubs = stats.nFlushedStubs;
        status.nReceived = stats.nBytesIn;
        status.nUploaded = stats.nBytesOut;
        last = stats;
        lastStatus = now;
        fn_vPrintDiag(DIAG_FRONT_END, "%s\n", fn_sLiveViewStatusLine(status).c_str());
    }
    fn_vPrintDiag(DIAG_FRONT_END, "live-view: stopping\n");
    return 0;
}
