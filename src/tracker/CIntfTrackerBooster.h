// The tracker engine's service interface: torrents loaded into task descriptors,
// announce targets, the peers the trackers returned, and torrents for published files.
#pragma once

#include "BTVODTaskInfo.h"
#include "CIntfBooster.h"
#include "CTorrentInfo.h"
#include "PeerAddress.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CIntfTrackerBooster : public CIntfBooster {
public:
    ~CIntfTrackerBooster() override = default;

    // Appends the peers of every target with that info-hash, then sorts the list and
    // removes duplicates. True when some target has that info-hash.
    [[nodiscard]] virtual bool fn_bGetPeers(const uint8_t infoHash[20],
                                            std::vector<PeerAddress>& peers) = 0;
    // Fills a descriptor from a torrent file; its key is taken from the running
    // counter also when loading fails. `error`, when given, receives the reason.
    [[nodiscard]] virtual bool fn_bLoadTaskInfo(const std::string& torrentPath, BTVODTaskInfo& info,
                                                std::string* error = nullptr) = 0;
    // Targets for the descriptor's tracker URLs and the default tracker.
    [[nodiscard]] virtual bool fn_bAnnounceTask(const BTVODTaskInfo& info,
                                                const PeerAddress& local) = 0;
    // fn_bLoadTaskInfo, then targets for the torrent's trackers and the default tracker.
    [[nodiscard]] virtual bool fn_bLoadAndAnnounce(const std::string& torrentPath,
                                                   const PeerAddress& local,
                                                   BTVODTaskInfo& info) = 0;
    // Loads a torrent and adds targets for its own trackers only.
    [[nodiscard]] virtual bool fn_bLoadAndAnnounceEx(const std::string& torrentPath,
                                                     const PeerAddress& local, uint8_t infoHash[20],
                                                     int32_t& pieceLength, int32_t& pieceCount) = 0;
    [[nodiscard]] virtual bool fn_bLoadAndAnnounceHash(const std::string& torrentPath,
                                                       const PeerAddress& local,
                                                       uint8_t infoHash[20]) = 0;
    // One target: a tracker address, the address peers should connect to, an info-hash.
    [[nodiscard]] virtual bool fn_bAddAnnounce(const PeerAddress& tracker, const PeerAddress& local,
                                               const uint8_t infoHash[20]) = 0;
    virtual void fn_vForgetHash(const uint8_t infoHash[20]) = 0;
    // Every peer of the targets with that info-hash, mapped to the target's tracker.
    virtual void fn_vGetPeerSources(const uint8_t infoHash[20],
                                    std::map<PeerAddress, PeerAddress>& sources) = 0;
    // Writes a torrent for a published media file. `progress` is called as the file
    // is hashed; `error`, when given, receives the reason of a refusal.
    [[nodiscard]] virtual bool fn_bMakeTorrentFile(const std::string& mediaPath,
                                                   const std::string& name,
                                                   const std::string& torrentPath,
                                                   const CTorrentInfo::Progress& progress = nullptr,
                                                   std::string* error = nullptr) = 0;
    [[nodiscard]] virtual bool fn_bStartTracker() = 0;
    virtual void fn_vDeleteTracker() = 0;
};
