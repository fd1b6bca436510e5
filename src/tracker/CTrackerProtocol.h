// The tracker engine: one process-wide object that announces every task to its
// HTTP trackers on a socket engine of its own and collects the peers they return.
// It accepts no incoming connections.
#pragma once

#include "CIntfTrackerBooster.h"
#include "CNetEngine.h"
#include "CProtocol.h"
#include "CTrackerConnectionsPool.h"
#include "CTrackerModuleVar.h"

#include <atomic>
#include <memory>

class CTrackerProtocol : public CProtocol, public CIntfTrackerBooster {
public:
    CTrackerProtocol() = default;
    ~CTrackerProtocol() override;

    bool fn_bGetPeers(const uint8_t infoHash[20], std::vector<PeerAddress>& peers) override;
    bool fn_bLoadTaskInfo(const std::string& torrentPath, BTVODTaskInfo& info,
                          std::string* error = nullptr) override;
    bool fn_bAnnounceTask(const BTVODTaskInfo& info, const PeerAddress& local) override;
    bool fn_bLoadAndAnnounce(const std::string& torrentPath, const PeerAddress& local,
                             BTVODTaskInfo& info) override;
    bool fn_bLoadAndAnnounceEx(const std::string& torrentPath, const PeerAddress& local,
                               uint8_t infoHash[20], int32_t& pieceLength,
                               int32_t& pieceCount) override;
    bool fn_bLoadAndAnnounceHash(const std::string& torrentPath, const PeerAddress& local,
                                 uint8_t infoHash[20]) override;
    bool fn_bAddAnnounce(const PeerAddress& tracker, const PeerAddress& local,
                         const uint8_t infoHash[20]) override;
    void fn_vForgetHash(const uint8_t infoHash[20]) override;
    void fn_vGetPeerSources(const uint8_t infoHash[20],
                            std::map<PeerAddress, PeerAddress>& sources) override;
    bool fn_bMakeTorrentFile(const std::string& mediaPath, const std::string& name,
                             const std::string& torrentPath,
                             const CTorrentInfo::Progress& progress = nullptr,
                             std::string* error = nullptr) override;
    bool fn_bStartTracker() override;
    void fn_vDeleteTracker() override;

    // The running engine's pool, or null.
    CTrackerConnectionsPool* fn_pGetPool() const { return m_pPool.get(); }

private:
    // Loads a torrent into `torrent` and the descriptor, taking the next task key.
    bool fn_bLoadTorrent(const std::string& torrentPath, CTorrentInfo& torrent, BTVODTaskInfo& info,
                         std::string* error);
    // A target per URL, all for one info-hash; false when the engine is not running.
    bool fn_bAddTargets(const std::vector<std::string>& urls, const PeerAddress& local,
                        const uint8_t infoHash[20]);

    std::atomic<int32_t> m_nTaskCounter{0};
    CTrackerModuleVar m_cModuleVar;
    std::unique_ptr<CNetEngine> m_pEngine;
    std::unique_ptr<CTrackerConnectionsPool> m_pPool;
};
