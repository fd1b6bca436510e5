#include "VodCommand.h"

#include "BTVODStoreRecords.h"
#include "CBTVODLFS.h"
#include "CBTVODProtocol.h"
#include "CTrackerProtocol.h"
#include "CommandLineTarget.h"
#include "InfoHash.h"
#include "NodeEngines.h"
#include "NodeSignals.h"
#include "NodeStatus.h"
#include "ProgramRecord.h"
#include "VodViewer.h"

#include <cstdio>
#include <cstring>

namespace {
// A download that has found no peer at all for this long has failed.
constexpr double NO_PEER_LIMIT_SECONDS = 120.0;

struct VodArgs {
    std::string sSource;
    bool bWatch = false;
    bool bSeed = false;
};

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

bool loads(const std::string& path, std::string& error) {
    CTrackerProtocol loader;
    BTVODTaskInfo info;
    return loader.fn_bLoadTaskInfo(path, info, &error);
}

// The first RealMedia file of the task, which the viewer plays.
bool playableFile(CBTVODLFS& store, int32_t taskKey, PlayableFileRecord& record) {
    std::vector<PlayableFileRecord> files;
    if (!store.fn_bGetPlayableFiles(files, taskKey) || files.empty())
        return false;
    record = files.front();
    return true;
}

class CVodRun {
public:
    CVodRun(CNodeEngines& engines, const BTVODTaskInfo& info, const VodArgs& args)
        : m_rEngines(engines), m_cInfo(info), m_cArgs(args) {}

    // Runs until done, stopped or failed; the exit status.
    int fn_nRun();

private:
    void fn_vWatch(std::string& status);
    bool fn_bHasPeers(size_t neighbours);

    CNodeEngines& m_rEngines;
    BTVODTaskInfo m_cInfo;
    VodArgs m_cArgs;
    CVodViewer m_cViewer;
    PlayableFileRecord m_cFile;
    bool m_bWatching = false;
    bool m_bEverConnected = false;
};

void CVodRun::fn_vWatch(std::string& status) {
    CBTVODLFS& store = m_rEngines.fn_rStore();
    const int32_t position = m_cViewer.fn_nPositionMs();
    const CVodViewer::Event event =
        m_cViewer.fn_eTick([&](int32_t asked, int32_t& nearPercent, int32_t& farPercent) {
            store.fn_bBufferStatus(m_cFile, asked, nearPercent, farPercent);
        });
    const std::string at = "position " + std::to_string(position) + " ms";
    if (event == CVodViewer::Event::BUFFERING)
        fn_vNodeStatus("vod_buffer " + at);
    else if (event == CVodViewer::Event::PLAYING)
        fn_vNodeStatus("vod_play " + at);
    status += " near " + std::to_string(m_cViewer.fn_nNear()) + " far " +
              std::to_string(m_cViewer.fn_nFar()) +
              (m_cViewer.fn_bWaiting() ? " buffering" : " playing");
}

bool CVodRun::fn_bHasPeers(size_t neighbours) {
    m_bEverConnected = m_bEverConnected || neighbours > 0;
    if (m_bEverConnected)
        return true;
    // Peers any tracker listed, by the tracker that listed them.
    std::map<PeerAddress, PeerAddress> sources;
    m_rEngines.fn_rTracker().fn_vGetPeerSources(m_cInfo.aInfoHash, sources);
    return !sources.empty();
}

int CVodRun::fn_nRun() {
    CBTVODProtocol& vod = m_rEngines.fn_rVod();
    CBTVODLFS& store = m_rEngines.fn_rStore();
    const int32_t key = m_cInfo.nTaskKey;
    const double started = fn_fNodeSeconds();
    bool reportedDone = false;
    // Each round looks at the task, then waits a second: the viewer asks for the
    // buffering status as soon as the task runs, as a player that starts at once.
    for (bool first = true;; first = false) {
        if (!first)
            CNodeSignals::fn_vSleep(1000);
        if (CNodeSignals::fn_bStopAsked())
            return 0;
        if (m_cArgs.bWatch && !m_bWatching && playableFile(store, key, m_cFile))
            m_bWatching = true;
        std::map<int32_t, double> up, down;
        vod.fn_vTakeTraffic(up, down);
        // Statistics also report the task finished to the program client, once.
        std::map<int32_t, BTVODTaskStats> stats;
        vod.fn_vGetTaskStats(stats);
        const size_t neighbours = static_cast<size_t>(vod.fn_nNeighbourCount(key));
        const float progress = store.fn_fProgress(key);
        char head[64];
        std::snprintf(head, sizeof(head), "vod %5.1f%%", double(progress));
        std::string status = std::string(head) + " down " + fn_sRate(down[key]) + " up " +
                             fn_sRate(up[key]) + " peers " + std::to_string(neighbours);
        if (m_bWatching)
            fn_vWatch(status);
        fn_vNodeStatus(status);
        if (progress >= 100.0f && !reportedDone) {
            reportedDone = true;
            fn_vNodeStatus("vod_complete");
            if (!m_cArgs.bSeed)
                return 0;
        }
        if (!fn_bHasPeers(neighbours) && fn_fNodeSeconds() - started > NO_PEER_LIMIT_SECONDS) {
            fn_vNodeStatus("vod: no peer found in 120 s (is the tracker reachable?)");
            return 1;
        }
    }
}

// Fetches a link's torrent into task_torrent/; false with a reason.
bool fetchTorrent(CNodeEngines& engines, const PlayLinkRequest& link, std::string& path,
                  std::string& error) {
    path = engines.fn_sTorrentFolder() + fn_sHashToHex(link.aHash.data()) + ".torrent";
    ProgramRecord record;
    fn_vSetProgramName(record, link.sName);
    std::memcpy(record.aId, link.aHash.data(), 20);
    record.nKind = PROGRAM_KIND_VOD;
    if (!engines.fn_rVod().fn_bFetchProgramTorrent(record, path, link.sTorrentUrl)) {
        error = "cannot fetch the torrent from " + link.sTorrentUrl;
        return false;
    }
    return loads(path, error);
}
} // namespace

int fn_nRunVod(const NodeOptions& options) {
    VodArgs args;
    std::string error;
    if (!parseArgs(options.vArgs, args, error)) {
        std::fprintf(stderr, "larkspur-node: %s\n", error.c_str());
        return 2;
    }
    const bool isLink = args.sSource.starts_with(VOD_LINK_SCHEME);
    const std::optional<PlayLinkRequest> link = fn_cParseVodLink(args.sSource);
    if (isLink && !link) {
        std::fprintf(stderr, "larkspur-node: '%s' is not a valid lkvod:// link\n",
                     args.sSource.c_str());
        return 2;
    }
    if (!isLink && !loads(args.sSource, error)) {
        std::fprintf(stderr, "larkspur-node: cannot load '%s': %s\n", args.sSource.c_str(),
                     error.c_str());
        return 2;
    }
    CNodeSignals signals;
    CNodeEngines engines;
    CNodeEngines::Needs needs;
    needs.bProgramConnections = isLink;
    if (!engines.fn_bStart(needs, error)) {
        std::fprintf(stderr, "larkspur-node: %s\n", error.c_str());
        return 1;
    }
    std::string torrentPath = args.sSource;
    if (isLink && !fetchTorrent(engines, *link, torrentPath, error)) {
        std::fprintf(stderr, "larkspur-node: %s\n", error.c_str());
        return 1;
    }
    BTVODTaskInfo info;
    if (!engines.fn_rVod().fn_bStartTaskFromFile(torrentPath, info)) {
        std::fprintf(stderr, "larkspur-node: the task of '%s' did not start\n",
                     torrentPath.c_str());
        return 1;
    }
    fn_vNodeStatus("vod_start " + fn_sHashToHex(info.aInfoHash) + " " + info.sName);
    CVodRun run(engines, info, args);
    return run.fn_nRun();
}
