// The video-on-demand engine: one per process, registered with the shared listener.
// It owns the engine's socket engine with its two task groups, the peer connection
// pool, the peer-source and neighbour tasks, the download scheduler, the task table
// and the traffic counters. It reaches the store, the tracker booster, the program
// client and the HTTP fetcher through the services it is given.
//
// Locks: the table mutex guards the task table (never held while calling the
// store, the booster or the program client, except by fn_vGetTaskStats); the
// counter mutex guards the traffic counters. No lock is held while posting to an
// engine task.
#pragma once

#include "BTVODTaskInfo.h"
#include "BTVODTaskStats.h"
#include "CBTVODModuleVar.h"
#include "CIntfSchedulerHost.h"
#include "CIntfVODPoolHost.h"
#include "CProtocol.h"
#include "PeerAddress.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBTDownloadTaskScheduler;
class CBTVODConnectionsPool;
class CBTVODLFS;
class CEngineTask;
class CHttpDownloader;
class CIntfTrackerBooster;
class CNeighbourTask;
class CPeerSourceTask;
class CProgClientProtocol;
class CTaskGroup;
class CTasksEngine;
struct ListedProgram;
struct ProgramRecord;

// The parts of the process the engine talks to; the store and the booster are
// needed, the program client and the fetcher may be absent.
struct BTVODServices {
    CIntfTrackerBooster* pBooster = nullptr;
    CBTVODLFS* pStore = nullptr;
    CProgClientProtocol* pProgramClient = nullptr;
    CHttpDownloader* pFetcher = nullptr;
};

class CBTVODProtocol : public CProtocol, public CIntfSchedulerHost, public CIntfVODPoolHost {
public:
    explicit CBTVODProtocol(const BTVODServices& services);
    // Stops the socket engine and the task groups, then destroys everything.
    ~CBTVODProtocol() override;

    CConnection* fn_bOfferConnection(CConnection* pending) override;
    // Only connections opening with the BitTorrent protocol header.
    bool fn_bMayClaim(const uint8_t* opening, size_t length) override;
    virtual bool fn_bStartTask(const BTVODTaskInfo& info, const std::string& torrentPath);
    virtual bool fn_bStartTaskFromFile(const std::string& torrentPath, BTVODTaskInfo& info);
    virtual bool fn_bPublishTask(const std::string& mediaPath, const std::string& name,
                                 const std::string& torrentPath, BTVODTaskInfo& info);
    virtual void fn_vStopTask(const BTVODTaskInfo& info);
    // Writes the two limits (bytes per second) into the module variables.
    virtual void fn_vSetSpeedLimits(int32_t upload, int32_t download);
    virtual bool fn_bFetchProgramTorrent(const ProgramRecord& record,
                                         const std::string& destination, const std::string& url);
    virtual int fn_vGetAllPrograms(std::vector<ListedProgram>& programs);
    virtual void fn_vGetTaskStats(std::map<int32_t, BTVODTaskStats>& stats);
    virtual void fn_vDeleteTask(const BTVODTaskInfo& info, bool deleteFiles);
    virtual void fn_vTakeTraffic(std::map<int32_t, double>& uploaded,
                                 std::map<int32_t, double>& downloaded);
    virtual CBTVODPieceMessage* fn_pNewPieceMessage();
    virtual void fn_vDeleteObject(CBTVODPieceMessage* message);
    // Registers the module variables, builds the parts and starts the threads.
    virtual bool fn_bStart();
    virtual void fn_vRelease() { delete this; }
    void fn_vGetTorrentPieceBitmap(int32_t taskKey, uint8_t* out, uint32_t& length) override;
    bool fn_bHasTorrentPiece(int32_t taskKey, uint32_t index) override;
    void fn_vGetVodPieceBits(int32_t taskKey, uint32_t start, uint32_t count, uint8_t* out,
                             uint32_t& length, uint32_t& first, uint32_t& bits) override;
    bool fn_bGetWindow(int32_t taskKey, PlaybackWindow& window) override;

    // Used by the engine's own parts.
    void fn_vGetServiceAddr(int32_t taskKey, PeerAddress& address);
    void fn_vGetCandidatePeers(int32_t taskKey, size_t n, std::vector<PeerAddress>& out);
    [[nodiscard]] bool fn_bIsLanPeer(const std::string& address) override;
    void fn_vOnPiecesReceived(int32_t taskKey, const PeerAddress& peer,
                              const std::vector<uint32_t>& pieces, CBTVODPacket* packet) override;
    void fn_vAddUploaded(int32_t taskKey, uint64_t bytes) override;

    // The scheduler's outputs and inputs.
    void fn_vQueueRequest(int32_t taskKey, const PeerAddress& peer, bool lanPeer,
                          uint32_t vodPiece) override;
    void fn_vQueueCancels(int32_t taskKey, const PeerAddress& peer, uint32_t vodPiece) override;
    void fn_vAnnounceHave(int32_t taskKey, const std::vector<uint32_t>& pieces) override;
    void fn_vDropRequests(int32_t taskKey) override;
    void fn_vRejectPeer(int32_t taskKey, const PeerAddress& peer) override;
    void fn_vGetNeighbourSnapshot(int32_t taskKey, BTVODNeighbourSnapshot& snapshot) override;
    uint64_t fn_nSnapshotGeneration() override;
    void fn_vTakeFailedPieces(int32_t taskKey, std::vector<BTVODFailedPiece>& pieces) override;
    bool fn_bGetVodDigests(int32_t taskKey, uint32_t piece,
                           std::vector<BTVODPieceDigest>& digests) override;

    // The pool's needs.
    void fn_vOnPeerEvent(BTVODMessageType type, int32_t taskKey, const PeerAddress& peer) override;
    CBTVODPieceMessage* fn_pReadPiece(int32_t taskKey, int64_t offset, int32_t length) override;
    float fn_fProgress(int32_t taskKey) override;
    size_t fn_nPendingWrites() override;
    void fn_vSendReport(const std::string& requestId, const std::string& url) override;

    // The task's neighbour connections now.
    [[nodiscard]] int32_t fn_nNeighbourCount(int32_t taskKey);
    // Whether the engine's parts exist (after fn_bStart).
    [[nodiscard]] bool fn_bIsStarted() const { return m_pPool != nullptr; }
    // The peer connections' pool, for tests.
    CBTVODConnectionsPool* fn_pPool() const { return m_pPool.get(); }

private:
    struct TaskEntry {
        BTVODTaskInfo cInfo;
        PeerAddress cService;
        float fProgress = 0;
    };

    // Reads the address and port the listener gave this engine.
    PeerAddress fn_cServiceAddress();
    void fn_vRefreshLocalAddress(const PeerAddress& service);
    void fn_vCreateEntry(const BTVODTaskInfo& info, const PeerAddress& service);
    // Start steps 3-9 for a loaded and announced task.
    bool fn_bStartLoaded(const BTVODTaskInfo& info, const PeerAddress& service,
                         const std::string& torrentPath);
    // Steps shared by start and publish once the task is in the store and the pool.
    void fn_vAnnounceStarted(const BTVODTaskInfo& info, const std::string& torrentPath);
    // Reports the task finished once, when its progress first reaches 100.
    void fn_vNoteProgress(TaskEntry& entry, float progress);
    void fn_vWriteUsage(const std::string& record);
    ProgramRecord fn_cProgramRecord(const BTVODTaskInfo& info);
    void fn_vPost(CEngineTask* task, std::shared_ptr<BTVODMessage> message);

    BTVODServices m_cServices;
    CBTVODModuleVar m_cModuleVar;
    std::unique_ptr<CTasksEngine> m_pTasksEngine;
    std::unique_ptr<CBTVODConnectionsPool> m_pPool;
    std::unique_ptr<CTaskGroup> m_pGroup1;
    std::unique_ptr<CTaskGroup> m_pGroup2;
    std::unique_ptr<CPeerSourceTask> m_pPeerSources;
    std::unique_ptr<CNeighbourTask> m_pNeighbours;
    std::unique_ptr<CBTDownloadTaskScheduler> m_pScheduler;
    std::mutex m_mxTable;
    std::mutex m_mxCounters;
    std::map<int32_t, TaskEntry> m_mTable;
    std::map<int32_t, double> m_mDownloaded;
    std::map<int32_t, double> m_mUploaded;
    std::atomic<uint32_t> m_nLocalAddress{0}; // host order, for the LAN test
};
