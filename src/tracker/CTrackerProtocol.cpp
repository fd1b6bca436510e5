/*
 * Implements the tracker service on a CNetEngine and a CTrackerConnectionsPool that exist only
 * between fn_bStartTracker and fn_vDeleteTracker. Outside that window, calls that need the pool
 * return false or do nothing. Loading a torrent gives the descriptor a key from m_nTaskCounter,
 * then parses the file and fills the descriptor. Announcing turns a URL list into one pool target
 * per URL, and peer queries read back what those targets collected.
 */
#include "CTrackerProtocol.h"

#include "CModuleVarRegistry.h"
#include "CTrackerConnection.h"
#include "Diagnostics.h"
#include "InfoHash.h"
#include "TaskInfoFromTorrent.h"

#include <algorithm>
#include <cstring>

namespace {
// The torrent's own tracker URLs, printed as they are taken.
std::vector<std::string> announcedUrls(const CTorrentInfo& torrent) {
    std::vector<std::string> urls;
    // The announce URL comes first, then the announce-list, which is also the order the targets
    // are added in.
    if (torrent.fn_bHasAnnounce()) {
        fn_vPrintDiag(DIAG_ENGINE, "annouce : %s\n", torrent.fn_rGetAnnounce().sUrl.c_str());
        urls.push_back(torrent.fn_rGetAnnounce().sUrl);
    }
    for (const CTrackerEntry& tracker : torrent.fn_rGetTrackers()) {
        fn_vPrintDiag(DIAG_ENGINE, "another annouce : %s\n", tracker.sUrl.c_str());
        urls.push_back(tracker.sUrl);
    }
    return urls;
}
} // namespace

CTrackerProtocol::~CTrackerProtocol() {
    fn_vDeleteTracker();
}

bool CTrackerProtocol::fn_bStartTracker() {
    // Starting again while an engine exists does nothing.
    if (m_pEngine)
        return true;
    // Registers m_cModuleVar under the TRACKER name; the pool is built before the engine starts.
    CModuleVarRegistry::fn_pGet()->fn_vRegisterModule(CTrackerModuleVar::MODULE, &m_cModuleVar);
    m_pEngine = std::make_unique<CNetEngine>();
    m_pPool = std::make_unique<CTrackerConnectionsPool>(m_pEngine.get());
    return m_pEngine->fn_vStartEngine() && m_pEngine->fn_vStartMonitor();
}

void CTrackerProtocol::fn_vDeleteTracker() {
    if (!m_pEngine)
        return;
    // The engine stops before the pool is destroyed, and the pool goes before the engine it was
    // given. Unregistering comes last and passes null for the module.
    m_pEngine->fn_vStopMonitor();
    m_pEngine->fn_vStopEngine();
    m_pPool.reset();
    m_pEngine.reset();
    CModuleVarRegistry::fn_pGet()->fn_vRegisterModule(CTrackerModuleVar::MODULE, nullptr);
}

bool CTrackerProtocol::fn_bAddTargets(const std::vector<std::string>& urls,
                                      const PeerAddress& local, const uint8_t infoHash[20]) {
    if (!m_pPool)
        return false;
    for (const std::string& url : urls) {
        // An unusable URL still makes a target; its announces fail to connect.
        PeerAddress tracker;
        CTrackerConnection::fn_bParseTrackerUrl(url, tracker.sAddress, tracker.usPort);
        m_pPool->fn_nAddTrackerTask(tracker, local, fn_cInfoHashOf(infoHash));
    }
    // True whenever the pool exists, also for an empty list.
    return true;
}

bool CTrackerProtocol::fn_bGetPeers(const uint8_t infoHash[20], std::vector<PeerAddress>& peers) {
    bool found = m_pPool && m_pPool->fn_bAppendPeers(fn_cInfoHashOf(infoHash), peers);
    // Sorting and deduplicating cover the whole vector, including entries the caller passed in.
    // Example: targets holding {P1, P2} and {P2} give {P1, P2}.
    std::sort(peers.begin(), peers.end());
    peers.erase(std::unique(peers.begin(), peers.end()), peers.end());
    return found;
}

bool CTrackerProtocol::fn_bLoadTorrent(const std::string& torrentPath, CTorrentInfo& torrent,
                                       BTVODTaskInfo& info, std::string* error) {
    // The key is taken before parsing, and the descriptor is filled only after the file has
    // loaded.
    info.nTaskKey = m_nTaskCounter++;
    return torrent.fn_bLoadTorrentFile(torrentPath, error) &&
           fn_bFillTaskInfo(torrent, info, error);
}

bool CTrackerProtocol::fn_bLoadTaskInfo(const std::string& torrentPath, BTVODTaskInfo& info,
                                        std::string* error) {
    CTorrentInfo torrent;
    return fn_bLoadTorrent(torrentPath, torrent, info, error);
}

bool CTrackerProtocol::fn_bAnnounceTask(const BTVODTaskInfo& info, const PeerAddress& local) {
    std::vector<std::string> urls = info.vTrackers;
    // The default tracker is always added last, so a descriptor that already lists it gets two
    // targets for the same URL.
    urls.push_back(g_sDEF_LOCAL_TRACKER_ADDR.fn_sGet());
    return fn_bAddTargets(urls, local, info.aInfoHash);
}

bool CTrackerProtocol::fn_bLoadAndAnnounce(const std::string& torrentPath, const PeerAddress& local,
                                           BTVODTaskInfo& info) {
    CTorrentInfo torrent;
    // No error string is asked for; a failed load just returns false.
    if (!fn_bLoadTorrent(torrentPath, torrent, info, nullptr))
        return false;
    std::vector<std::string> urls = announcedUrls(torrent);
    urls.push_back(g_sDEF_LOCAL_TRACKER_ADDR.fn_sGet());
    return fn_bAddTargets(urls, local, info.aInfoHash);
}

bool CTrackerProtocol::fn_bLoadAndAnnounceEx(const std::string& torrentPath,
                                             const PeerAddress& local, uint8_t infoHash[20],
                                             int32_t& pieceLength, int32_t& pieceCount) {
    CTorrentInfo torrent;
    // The file is parsed directly, so no task key is used and no default tracker target is added.
    if (!torrent.fn_bLoadTorrentFile(torrentPath))
        return false;
    std::memcpy(infoHash, torrent.fn_pGetInfoHash(), 20);
    pieceLength = static_cast<int32_t>(torrent.fn_nGetPieceLength());
    pieceCount = static_cast<int32_t>(torrent.fn_nGetPieceCount());
    return fn_bAddTargets(announcedUrls(torrent), local, infoHash);
}

bool CTrackerProtocol::fn_bLoadAndAnnounceHash(const std::string& torrentPath,
                                               const PeerAddress& local, uint8_t infoHash[20]) {
    int32_t pieceLength = 0;
    int32_t pieceCount = 0;
    // The piece length and count are filled in, then discarded.
    return fn_bLoadAndAnnounceEx(torrentPath, local, infoHash, pieceLength, pieceCount);
}

bool CTrackerProtocol::fn_bAddAnnounce(const PeerAddress& tracker, const PeerAddress& local,
                                       const uint8_t infoHash[20]) {
    if (!m_pPool)
        return false;
    // The tracker address is used as given, without URL parsing.
    m_pPool->fn_nAddTrackerTask(tracker, local, fn_cInfoHashOf(infoHash));
    return true;
}

void CTrackerProtocol::fn_vForgetHash(const uint8_t infoHash[20]) {
    if (m_pPool)
        m_pPool->fn_vForgetHash(fn_cInfoHashOf(infoHash));
}

void CTrackerProtocol::fn_vGetPeerSources(const uint8_t infoHash[20],
                                          std::map<PeerAddress, PeerAddress>& sources) {
    if (m_pPool)
        m_pPool->fn_vGetPeerSources(fn_cInfoHashOf(infoHash), sources);
}

bool CTrackerProtocol::fn_bMakeTorrentFile(const std::string& mediaPath, const std::string& name,
                                           const std::string& torrentPath,
                                           const CTorrentInfo::Progress& progress,
                                           std::string* error) {
    CTorrentInfo maker;
    // The current default tracker URL is passed along. No pool is needed, so this works before
    // fn_bStartTracker.
    return maker.fn_bMakeTorrent(mediaPath, name, torrentPath, g_sDEF_LOCAL_TRACKER_ADDR.fn_sGet(),
                                 progress, error);
}
