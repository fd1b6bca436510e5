/*
 * Runs the live-source command. It parses the flags, starts the node with program connections and
 * the given tracker, and starts a source channel fed from the origin. It then loops until a stop
 * signal: the viewer link goes to standard output once the channel has an id, and about once a
 * second a status line of window, stream and upload counters goes to standard error.
 */
#include "LiveSourceCommand.h"

#include "CNodeBridge.h"
#include "DiveMediator.h"
#include "InfoHash.h"
#include "LiveChannel.h"
#include "LiveDistributionEngine.h"
#include "LiveStatusLine.h"
#include "MMSEngine.h"

#include <chrono>
#include <cstdio>

namespace {
struct LiveSourceArgs {
    std::string sOrigin;
    std::string sTracker;
    std::string sName = "live";
};

bool parseArgs(const std::vector<std::string>& args, LiveSourceArgs& out, std::string& error) {
    // Arguments come in flag-value pairs, and a later repeat of a flag overrides an earlier one.
    // For example, "--origin A --name" gives "--name needs a value".
    for (size_t i = 0; i < args.size(); i += 2) {
        const std::string& flag = args[i];
        if (i + 1 >= args.size()) {
            error = flag + " needs a value";
            return false;
        }
        const std::string& value = args[i + 1];
        if (flag == "--origin")
            out.sOrigin = value;
        else if (flag == "--tracker")
            out.sTracker = value;
        else if (flag == "--name")
            out.sName = value;
        else {
            error = "unknown argument '" + flag + "'";
            return false;
        }
    }
    // --name is optional and otherwise stays "live".
    if (out.sOrigin.empty() || out.sTracker.empty()) {
        error = "live-source wants --origin URL and --tracker URL";
        return false;
    }
    return true;
}

// The link a viewer opens: the channel id in hexadecimal, then the name.
std::string channelLink(const ChannelId& id, const std::string& name) {
    return "lklive://" + fn_sHashToHex(id.data()) + "/?name=" + name;
}

} // namespace

int fn_nRunLiveSource(const NodeOptions& options) {
    LiveSourceArgs args;
    std::string error;
    if (!parseArgs(options.vArgs, args, error)) {
        std::fprintf(stderr, "larkspur-node: %s\n", error.c_str());
        // Bad arguments exit with 2, a failed engine start with 1, and a stop signal with 0.
        return 2;
    }
    CNodeBridge node;
    LiveChannelSettings settings;
    settings.sName = args.sName;
    settings.eAnnounce = ANNOUNCE_ON_HEADER;
    settings.eRole = CHANNEL_ROLE_SOURCE;
    settings.sSourceUrl = args.sOrigin;
    settings.sTrackerUrl = args.sTracker;
    if (!node.fn_bStart(true, args.sTracker, error)) {
        std::fprintf(stderr, "larkspur-node: %s\n", error.c_str());
        return 1;
    }
    CBridgeEngines& engines = node.fn_rEngines();
    if (!engines.fn_bStartLiveChannel(settings)) {
        std::fprintf(stderr, "larkspur-node: the live engines did not start\n");
        return 1;
    }
    std::fprintf(stderr, "live-source: serving players on port %u, origin %s\n",
                 node.fn_rBridge().fn_usListenPort(), args.sOrigin.c_str());
    // These references are taken once, after the channel started, and serve every status line.
    LiveChannel& channel = *engines.fn_pChannel();
    MMSClientsMgr& pool = engines.fn_pMediator()->GetStreamServer()->GetPool();
    LiveDistributionClientsMgr& distribution = engines.fn_pMediator()->GetDistribution()->GetPool();
    bool linkShown = false;
    auto lastStatus = std::chrono::steady_clock::now();
    uint64_t lastFrames = 0;
    while (!node.fn_bWaitForStop(100)) {
        ChannelId id;
        // The channel id may not be known yet, so each 100 ms pass tries again until the link has
        // been printed once. Standard output is flushed so that a reader on a pipe gets the link
        // at once.
        if (!linkShown && channel.GetId(id)) {
            std::printf("%s\n", channelLink(id, args.sName).c_str());
            std::fflush(stdout);
            linkShown = true;
        }
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - lastStatus).count();
        // Status lines come at most once a second, timed from the last line.
        if (seconds < 1.0)
            continue;
        LiveSourceStatus status;
        StreamPacketRing& window = channel.GetWindow();
        status.nFillPercent = window.GetFillPercent();
        status.nFirst = window.GetFirst();
        status.nLast = window.GetLast();
        status.cStream = pool.GetStats();
        status.nUploaded = distribution.GetStats().nBytesOut;
        // Origin frames since the last line divided by the elapsed time: 250 more frames in 1.25 s
        // give 200 per second.
        status.dPacketsPerSecond =
            static_cast<double>(status.cStream.nOriginFrames - lastFrames) / seconds;
        lastFrames = status.cStream.nOriginFrames;
        lastStatus = now;
        std::fprintf(stderr, "%s\n", fn_sLiveSourceStatusLine(status).c_str());
    }
    std::fprintf(stderr, "live-source: stopping\n");
    return 0;
}
