// The peer connections of every video-on-demand task, bound to their tasks: for each
// task its neighbours by address and by peer id, the addresses being dialled and
// the peers it refused for good. It also paces requests (the deferred queues),
// measures the rates that pacing uses and counts traffic for the reports.
//
// Locks: the task map's readers/writer lock; under it a connection's send mutex or
// bitmap mutex may be taken, never the other way round. The deferred queues' mutex
// is taken before the task map's lock, never after it.
#pragma once

#include "BTVODMessage.h"
#include "BTVODNeighbourState.h"
#include "BTVODTaskInfo.h"
#include "CBTVODConnection.h"
#include "CBTVODDeferredQueues.h"
#include "CConnectionsPool.h"
#include "CRWLock.h"
#include "CResourceTrafficReporter.h"
#include "PeerAddress.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CIntfVODPoolHost;
class CBTVODUploadBudget;

// Why a handshake does not make a connection a neighbour.
enum class BTVODAdmission {
    ADMITTED,
    NO_TASK,   // no task has that info-hash (or not the one dialled)
    OURSELVES, // the peer id is our own
    DUPLICATE, // a neighbour of the task already has that peer id
    FULL,      // an incoming connection beyond the task's neighbour limit
    REFUSED,   // a peer the task dropped for sending wrong data
};

class CBTVODConnectionsPool : public CConnectionsPool {
public:
    // `reportBaseUrl`: the statistics server, empty for no reports.
    CBTVODConnectionsPool(CNetEngine* engine, CIntfVODPoolHost* host, uint16_t listenPort,
                          const std::string& reportBaseUrl);
    ~CBTVODConnectionsPool() override;

    bool fn_bOnTimer() override;
    CConnection* fn_pCreateConnection() override;

    bool fn_bAddTask(const BTVODTaskInfo& info);
    // Closes every neighbour of the task and forgets it.
    void fn_vRemoveTask(const BTVODTaskInfo& info);
    // Dials a peer for the task unless it is a neighbour, being dialled or refused.
    bool fn_bConnectPeer(int32_t taskKey, const PeerAddress& peer);
    // Whether an incoming connection from `peer` may be placed: some task has the
    // info-hash and the address is not yet its neighbour.
    [[nodiscard]] bool fn_bPlaceIncoming(const uint8_t infoHash[20], const PeerAddress& peer);
    // The neighbours of every task (state records) with the task's neighbour limit.
    struct TaskSnapshot {
        BTVODNeighbourSnapshot mNeighbours;
        int32_t nLimit = 0;
    };
    void fn_vSnapshot(std::map<int32_t, TaskSnapshot>& out);

    // Requests from the scheduler (via the neighbour task) and their release.
    void fn_vQueueDeferredRequest(const BTVODDeferredRequest& request);
    void fn_vSendDeferredRequest(const BTVODDeferredRequest& request);
    void fn_vSendCancels(int32_t taskKey, const PeerAddress& peer,
                         const std::vector<BTVODByteRange>& ranges);
    void fn_vSendHaves(int32_t taskKey, const std::vector<uint32_t>& pieces);
    void fn_vDropRequests(int32_t taskKey);
    // Closes the neighbour and keeps its address and peer id away from the task.
    void fn_vRejectPeer(int32_t taskKey, const PeerAddress& peer);

    // Handshake support for the connections.
    [[nodiscard]] bool fn_bFindTask(const uint8_t infoHash[20], BTVODTaskInfo& info);
    [[nodiscard]] std::shared_ptr<CBTVODUploadBudget> fn_pBudgetOf(int32_t taskKey);
    // Checks and registers a connection whose handshake arrived, all under the write
    // lock; a registered one is announced to the engine.
    [[nodiscard]] BTVODAdmission fn_eAdmit(CBTVODConnection* connection);
    // Removes a closing connection from its task, then announces it gone.
    void fn_vUnregister(CBTVODConnection* connection);

    // A connection that reached ourselves was seen from its accepting end, coming from
    // that port; the dialling end, which learns nothing on the wire, asks on close.
    void fn_vNoteSelfConnection(uint16_t dialPort);
    [[nodiscard]] bool fn_bTakeSelfConnection(uint16_t dialPort);

    void fn_vRecordDownload(const std::string& name, uint64_t bytes);
    void fn_vRecordUpload(int32_t taskKey, const std::string& name, uint64_t bytes);

    // Grows when a neighbour joins or leaves or is choked, unchoked or learns our
    // pieces: the neighbour task then takes its snapshots early.
    [[nodiscard]] uint64_t fn_nNeighbourChanges() const { return m_nNeighbourChanges.load(); }
    void fn_vNoteNeighbourChange() { ++m_nNeighbourChanges; }

    CIntfVODPoolHost* fn_pHost() const { return m_pHost; }
    const BTVODPeerId& fn_rPeerId() const { return m_aPeerId; }
    int32_t fn_nNeighbourCount(int32_t taskKey);

    // Our peer id: "-TARN01-" and 12 bytes, each (listen port + r) mod 255.
    static BTVODPeerId fn_aMakePeerId(uint16_t listenPort);

private:
    struct PoolTask {
        BTVODTaskInfo cInfo;
        int32_t nLimit = 0;
        std::map<PeerAddress, CBTVODConnection*> mByAddress;
        std::map<BTVODPeerId, CBTVODConnection*> mByPeerId;
        std::set<PeerAddress> sDialling;
        std::set<PeerAddress> sRefusedAddresses;
        std::set<BTVODPeerId> sRefusedIds;
        std::shared_ptr<CBTVODUploadBudget> pBudget;
    };

    // The period end of the pool tick: new rate sums and the wide-area quota.
    void fn_vEndSpeedPeriod(const BTVODSpeedSettings& settings);

    CIntfVODPoolHost* m_pHost;
    BTVODPeerId m_aPeerId;
    CRWLock m_lkTasks;
    std::map<int32_t, PoolTask> m_mTasks;
    CBTVODDeferredQueues m_cDeferred;
    CResourceTrafficReporter m_cReporter;
    int64_t m_nLastPeriodEnd = 0; // timer thread
    std::atomic<uint64_t> m_nNeighbourChanges{0};
    std::mutex m_mxSelf;
    std::set<uint16_t> m_sSelfPorts;
};
