// The tracker engine's connections and its target table. Its periodic tick runs
// the announce rounds: every due target gets one announce on a fresh connection.
#pragma once

#include "CConnectionsPool.h"
#include "CTrackerTask.h"
#include "InfoHash.h"

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

class CTrackerConnectionsPool : public CConnectionsPool {
public:
    // Peers kept per target; more would let a tracker grow the table without end.
    static constexpr size_t MAX_PEERS_PER_TARGET = 16384;

    explicit CTrackerConnectionsPool(CNetEngine* engine);

    // Adds a target and returns its id; the next round announces it at once.
    int32_t fn_nAddTrackerTask(const PeerAddress& tracker, const PeerAddress& local,
                               const InfoHash& infoHash);
    // Ends an announce: the target is free again and keeps the new peers.
    void fn_vOnAnnounceDone(int32_t id, std::vector<PeerAddress> peers);
    void fn_vForgetHash(const InfoHash& infoHash);
    // Appends the peers of the targets with that info-hash; false when there is none.
    bool fn_bAppendPeers(const InfoHash& infoHash, std::vector<PeerAddress>& peers);
    void fn_vGetPeerSources(const InfoHash& infoHash, std::map<PeerAddress, PeerAddress>& sources);
    // A copy of every target, by id.
    std::vector<CTrackerTask> fn_vGetTasks();

    bool fn_bOnTimer() override;
    CConnection* fn_pCreateConnection() override;

    const uint8_t* fn_pGetPeerId() const { return m_aPeerId.data(); }

private:
    void fn_vRunRound(int64_t now);

    std::mutex m_mxTasks;
    std::map<int32_t, CTrackerTask> m_mTasks;
    std::array<uint8_t, 20> m_aPeerId{};
    // Set whenever targets are added: the next tick runs a round at once.
    std::atomic<bool> m_bForce{false};
    // Timer thread only.
    int64_t m_nLastRound = 0;
};
