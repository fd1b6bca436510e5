// The tracker engine's connections and its target table. Its periodic tick runs
// the announce rounds: every due target gets one announce on a fresh connection.
#pragma once

#include "CConnectionsPool.h"
#include "CTrackerResolver.h"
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
    // A peer no answer of its tracker has listed for this long is dropped, so that
    // stale peers cannot hold the places of live ones.
    static constexpr int64_t PEER_LIFETIME_MS = 30 * 60 * 1000;

    // What one announce needs: the target and how many redirects led to it.
    struct AnnounceStart {
        int32_t nId = 0;
        PeerAddress cTracker;
        PeerAddress cLocal;
        InfoHash aInfoHash{};
        int nRedirects = 0;
    };

    // Tracker hosts are looked up with `lookup` (the system's resolver when empty).
    explicit CTrackerConnectionsPool(CNetEngine* engine, CTrackerResolver::Lookup lookup = {});
    // Leaves a running engine before the targets its tick reads are destroyed.
    ~CTrackerConnectionsPool() override;

    // Adds a target and returns its id; the next round announces it at once.
    int32_t fn_nAddTrackerTask(const PeerAddress& tracker, const PeerAddress& local,
                               const InfoHash& infoHash);
    // Ends an announce: the target is free again, keeps the new peers and drops the
    // ones unlisted for PEER_LIFETIME_MS.
    void fn_vOnAnnounceDone(int32_t id, std::vector<PeerAddress> peers);
    // Resolves the tracker's host (never blocking the calling thread), then connects
    // an announce to it; a host that cannot be resolved or a connect that cannot
    // start ends the announce without peers.
    void fn_vStartAnnounce(const AnnounceStart& start);
    void fn_vForgetHash(const InfoHash& infoHash);
    // Appends the peers of the targets with that info-hash; false when there is none.
    bool fn_bAppendPeers(const InfoHash& infoHash, std::vector<PeerAddress>& peers);
    void fn_vGetPeerSources(const InfoHash& infoHash, std::map<PeerAddress, PeerAddress>& sources);
    // A copy of every target, by id.
    std::vector<CTrackerTask> fn_vGetTasks();

    bool fn_bOnTimer() override;
    // Also due when new targets wait for their first announce.
    bool fn_bHasPeriodicWorkDue() override;
    CConnection* fn_pCreateConnection() override;

    const uint8_t* fn_pGetPeerId() const { return m_aPeerId.data(); }

private:
    void fn_vRunRound(int64_t now);
    void fn_vConnectAnnounce(const AnnounceStart& start, const std::string* address);

    std::mutex m_mxTasks;
    std::map<int32_t, CTrackerTask> m_mTasks;
    std::array<uint8_t, 20> m_aPeerId{};
    // Set whenever targets are added: the next tick runs a round at once.
    std::atomic<bool> m_bForce{false};
    // Timer thread only.
    int64_t m_nLastRound = 0;
    // Counts the rounds: a resolved host serves the round it was resolved in.
    std::atomic<int64_t> m_nRound{0};
    // Last: its worker calls into the members above until it is stopped.
    CTrackerResolver m_cResolver;
};
