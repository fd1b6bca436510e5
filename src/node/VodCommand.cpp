/*
 * Runs the vod command for a torrent file or a link. fn_nRunVod validates the source before
 * starting any engine, then CVodRun finds or fetches the task and drives it. Each round waits a
 * second for a stop, advances the virtual player's clock, ticks the node, refreshes stats and
 * prints one status line. With --watch, play and buffer transitions are also reported. The run
 * ends on a stop (0), on completion without --seed (0), or when no peer is known after 120 s (1).
 */
#include "VodCommand.h"

#include "CBTVODProtocol.h"
#include "CNodeBridge.h"
#include "CTrackerProtocol.h"
#include "CVirtualPlayerFrame.h"
#include "CommandLineTarget.h"
#include "Diagnostics.h"
#include "InfoHash.h"
#include "NodeStatus.h"

#include <cstdio>

namespace {
// A download that has found no peer at all for this long has failed.
constexpr double NO_PEER_LIMIT_SECONDS = 120.0;
// A link's torrent that has not arrived by then will not (the fetch gives up
// after 120 s).
constexpr double FETCH_LIMIT_SECONDS = 150.0;
// This is both the wait between rounds and the virtual clock step, so the player advances by this
// fixed amount per round, not by measured time.
constexpr long TICK_MS = 1000;

struct VodArgs {
    std::string sSource;
    bool bWatch = false;
    bool bSeed = false;
};

// --watch and --seed may appear anywhere; exactly one argument not starting with "--" is the
// source.
bool parseArgs(const std::vector<std::string>& args, VodArgs& parsed, std::string& error) {
    for (const std::string& arg : args) {
        if (arg == "--watch") {
            parsed.bWatch = true;
        } else if (arg == "--seed") {
            parsed.bSeed = true;
        } else if (arg.rfind("--", 0) == 0) {
            error = "vod does not know the option '" + arg + "'";
            return false;
        } else if (parsed.sSource.empty()) {
            parsed.sSource = arg;
        } else {
            error = "vod wants one SOURCE, not also '" + arg + "'";
            return false;
        }
    }
    if (parsed.sSource.empty()) {
        error = "vod wants a SOURCE (a .torrent path or an lkvod:// link)";
        return false;
    }
    return true;
}

// A throwaway tracker object parses the torrent before any engine starts, so an unreadable file
// exits 2.
bool loads(const std::string& path, BTVODTaskInfo& info, std::string& error) {
    CTrackerProtocol loader;
    return loader.fn_bLoadTaskInfo(path, info, &error);
}

class CVodRun {
public:
    CVodRun(CNodeBridge& node, const VodArgs& args) : m_rNode(node), m_cArgs(args) {}

    // The task of a torrent file, listed already or added now; false with a reason.
    bool fn_bOpenFile(const std::string& path, const uint8_t hash[20], std::string& error);
    // The task of a link, after its torrent was fetched; false with a reason.
    bool fn_bOpenLink(const PlayLinkRequest& link, std::string& error);
    // Runs until done, stopped or failed; the exit status.
    int fn_nRun();

private:
    void fn_vWatch(std::string& status);
    bool fn_bHasPeers(size_t neighbours);

    CNodeBridge& m_rNode;
    VodArgs m_cArgs;
    CVirtualPlayerFrame m_cFrame;
    // Index of the task in the bridge's task list, set by one of the open methods.
    size_t m_nTask = 0;
    BTVODTaskInfo m_cInfo;
    // Starts true so that the first round in which the bridge is not waiting prints vod_play.
    bool m_bWasWaiting = true;
    // Latches once any neighbour is seen, so later rounds with zero neighbours never count toward
    // the no-peer limit.
    bool m_bEverConnected = false;
};

bool CVodRun::fn_bOpenFile(const std::string& path, const uint8_t hash[20], std::string& error) {
    CEngineBridge& bridge = m_rNode.fn_rBridge();
    // The open result is used only in the error text. Success is judged by the hash being in the
    // task list afterwards, so a torrent already listed also succeeds.
    const OpenTorrentResult opened = bridge.OpenTorrentFile(path);
    const std::optional<size_t> task = bridge.fn_nFindTask(hash);
    if (!task) {
        error = "the task of '" + path + "' was not added (" +
                std::to_string(static_cast<int>(opened)) + ")";
        return false;
    }
    m_nTask = *task;
    return true;
}

bool CVodRun::fn_bOpenLink(const PlayLinkRequest& link, std::string& error) {
    CEngineBridge& bridge = m_rNode.fn_rBridge();
    if (bridge.PlayLink(link) != PlayLinkResult::Started) {
        error = "the torrent fetch did not start";
        return false;
    }
    // Polls every 100 ms with no time limit of its own. It ends when the task appears, a fetch is
    // handed back, or a stop arrives.
    while (!bridge.fn_nFindTask(link.aHash.data())) {
        // A fetch that failed was handed back and left no task.
        if (m_rNode.fn_nFetchesHandled() > 0) {
            error = "cannot fetch the torrent from " + link.sTorrentUrl;
            return false;
        }
        if (m_rNode.fn_bWaitForStop(100)) {
            // An empty error tells fn_nRunVod this was a stop, which it turns into exit status 0.
            error.clear();
            return false;
        }
    }
    m_nTask = *bridge.fn_nFindTask(link.aHash.data());
    return true;
}

void CVodRun::fn_vWatch(std::string& status) {
    CEngineBridge& bridge = m_rNode.fn_rBridge();
    const bool waiting = bridge.fn_bWaiting();
    const std::string at = "position " + std::to_string(m_cFrame.GetPositionMs()) + " ms";
    // Only transitions print an event, each with the player's position, e.g. "vod_buffer position
    // 42000 ms".
    if (m_bWasWaiting && !waiting)
        fn_vNodeStatus("vod_play " + at);
    else if (!m_bWasWaiting && waiting)
        fn_vNodeStatus("vod_buffer " + at);
    m_bWasWaiting = waiting;
    status += waiting ? " buffering" : " playing";
    if (!bridge.fn_sStateText().empty())
        status += " " + bridge.fn_sStateText();
}

bool CVodRun::fn_bHasPeers(size_t neighbours) {
    m_bEverConnected = m_bEverConnected || neighbours > 0;
    if (m_bEverConnected)
        return true;
    // Peers any tracker listed, by the tracker that listed them.
    std::map<PeerAddress, PeerAddress> sources;
    // Before any neighbour is seen, a peer listed by a tracker for this info hash is enough to
    // keep the run from timing out.
    m_rNode.fn_rEngines().fn_pTracker()->fn_vGetPeerSources(m_cInfo.aInfoHash, sources);
    return !sources.empty();
}

int CVodRun::fn_nRun() {
    CEngineBridge& bridge = m_rNode.fn_rBridge();
    CBridgeEngines& engines = m_rNode.fn_rEngines();
    m_cInfo = bridge.fn_rTask(m_nTask).cInfo;
    if (m_cArgs.bWatch) {
        bridge.AttachPlayer(&m_cFrame);
        bridge.PlayTask(m_nTask);
    }
    fn_vNodeStatus("vod_start " + fn_sHashToHex(m_cInfo.aInfoHash) + " " + m_cInfo.sName);
    const double started = fn_fNodeSeconds();
    bool reportedDone = false;
    // Each round ticks the bridge, then waits a second: the player asks for the
    // buffering status as soon as the task runs, as a player that starts at once.
    for (bool first = true;; first = false) {
        // The first round skips the wait and advances the player by 0, so the buffering status is
        // asked for at once.
        if (!first && m_rNode.fn_bWaitForStop(TICK_MS))
            return 0;
        m_cFrame.fn_vAdvance(first ? 0 : TICK_MS);
        m_rNode.fn_vTick();
        bridge.RefreshStats();
        const BridgeTask& task = bridge.fn_rTask(m_nTask);
        const int32_t key = task.cInfo.nTaskKey;
        const size_t neighbours = static_cast<size_t>(engines.fn_pVod()->fn_nNeighbourCount(key));
        const float progress = engines.fn_fProgress(key);
        char head[64];
        // A progress of 42.5 prints "vod  42.5%"; the line continues with KiB/s rates and the
        // neighbour count.
        std::snprintf(head, sizeof(head), "vod %5.1f%%", double(progress));
        std::string status = std::string(head) + " down " + fn_sRate(task.cStats.fDownRate) +
                             " up " + fn_sRate(task.cStats.fUpRate) + " peers " +
                             std::to_string(neighbours);
        if (m_cArgs.bWatch)
            fn_vWatch(status);
        fn_vNodeStatus(status);
        // vod_complete prints once; with --seed the loop keeps serving until a stop.
        if (progress >= 100.0f && !reportedDone) {
            reportedDone = true;
            fn_vNodeStatus("vod_complete");
            if (!m_cArgs.bSeed)
                return 0;
        }
        // Fails only when no neighbour was ever seen, no tracker lists a peer, and more than 120 s
        // have passed since vod_start.
        if (!fn_bHasPeers(neighbours) && fn_fNodeSeconds() - started > NO_PEER_LIMIT_SECONDS) {
            fn_vNodeStatus("vod: no peer found in 120 s (is the tracker reachable?)");
            return 1;
        }
    }
}
} // namespace

int fn_nRunVod(const NodeOptions& options) {
    VodArgs args;
    std::string error;
    if (!parseArgs(options.vArgs, args, error)) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-node: %s\n", error.c_str());
        return 2;
    }
    // A source starting with VOD_LINK_SCHEME must parse as a link; anything else is loaded as a
    // torrent file.
    const bool isLink = args.sSource.starts_with(VOD_LINK_SCHEME);
    const std::optional<PlayLinkRequest> link = fn_cParseVodLink(args.sSource);
    if (isLink && !link) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-node: '%s' is not a valid lkvod:// link\n",
                      args.sSource.c_str());
        return 2;
    }
    BTVODTaskInfo info;
    if (!isLink && !loads(args.sSource, info, error)) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-node: cannot load '%s': %s\n", args.sSource.c_str(),
                      error.c_str());
        return 2;
    }
    CNodeBridge node;
    if (!node.fn_bStart(isLink, "", error)) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-node: %s\n", error.c_str());
        return 1;
    }
    CVodRun run(node, args);
    const bool opened = isLink ? run.fn_bOpenLink(*link, error)
                               : run.fn_bOpenFile(args.sSource, info.aInfoHash, error);
    if (!opened) {
        if (error.empty())
            return 0; // stopped while waiting
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-node: %s\n", error.c_str());
        return 1;
    }
    return run.fn_nRun();
}
