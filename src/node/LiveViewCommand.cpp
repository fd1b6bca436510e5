#include "LiveViewCommand.h"

#include "Diagnostics.h"
#include "InfoHash.h"
#include "LiveDistributionEngine.h"
#include "LiveNodeEngines.h"
#include "LiveStatusLine.h"
#include "NodeRuntime.h"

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
    const sigset_t signals = fn_cBlockStopSignals();
    LiveNodeEngines engines;
    LiveChannelSettings settings;
    settings.sId.assign(reinterpret_cast<const char*>(id.data()), id.size());
    settings.sName = "live";
    settings.eAnnounce = ANNOUNCE_AT_START;
    settings.eRole = CHANNEL_ROLE_VIEWER;
    settings.sTrackerUrl = args.sTracker;
    if (!engines.Start(fn_nListenPort(), fn_sRegistryText("MAIN:g_sLOCAL_IP"), error) ||
        !engines.StartChannel(settings, error)) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-node: %s\n", error.c_str());
        return 1;
    }
    fn_vPrintDiag(DIAG_FRONT_END, "live-view: serving players on port %u, channel %s\n",
                  engines.GetListenPort(), fn_sHashToHex(id.data()).c_str());
    LiveChannel& channel = *engines.GetChannel();
    LiveDistributionClientsMgr& pool = engines.GetMediator().GetDistribution()->GetPool();
    auto lastStatus = std::chrono::steady_clock::now();
    DistributionStats last = pool.GetStats();
    while (!fn_bWaitForStop(signals, 100)) {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - lastStatus).count();
        if (seconds < 1.0)
            continue;
        const DistributionStats stats = pool.GetStats();
        LiveViewStatus status;
        status.nFillPercent = channel.GetWindow().GetFillPercent();
        status.sState = fn_sSchedulingStateText(stats.eState);
        status.nNeighbours = stats.nNeighbours;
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
