/*
 * Ties the VOD engine together. It owns the task engine, two task groups, the peer-source,
 * neighbour and scheduler tasks, and the connections pool, and it routes calls between them and
 * the outside services (store, booster, program client, HTTP fetcher). A per-task table guarded by
 * m_mxTable holds each task's info, service address and recorded finish. Upload and download
 * counters guarded by m_mxCounters build up until fn_vTakeTraffic drains them. fn_bStart must run
 * before any task starts. Starting a task opens it in the store and then registers it with the
 * pool, peer sources, neighbours and scheduler; stopping removes it from each of them. Events and
 * commands travel as BTVODMessage objects posted to the engine tasks.
 */
#include "CBTVODProtocol.h"

#include "CBTDownloadTaskScheduler.h"
#include "CBTVODConnectionsPool.h"
#include "CBTVODLFS.h"
#include "CByteBuffer.h"
#include "CConnection.h"
#include "CHttpDownloader.h"
#include "CIntfTrackerBooster.h"
#include "CModuleVarRegistry.h"
#include "CNeighbourTask.h"
#include "CPeerSourceTask.h"
#include "CProgClientProtocol.h"
#include "CTaskGroup.h"
#include "CTasksEngine.h"
#include "Diagnostics.h"
#include "ModuleVarTypes.h"
#include "ProgramRecord.h"
#include "UsageRecords.h"

#include <arpa/inet.h>
#include <cstring>

namespace {
// Builds an event or command for one task. The peer stays empty for commands that concern the
// whole task.
std::shared_ptr<BTVODMessage> message(BTVODMessageType type, int32_t taskKey,
                                      const PeerAddress& peer = {}) {
    auto made = std::make_shared<BTVODMessage>(type, taskKey);
    made->cPeer = peer;
    return made;
}

// A dotted IPv4 text as a host-order number; false for anything else.
bool parseIPv4(const std::string& text, uint32_t& address) {
    in_addr parsed{};
    // inet_pton returns 1 only for a valid dotted quad. ntohl puts the value in host order, so the
    // mask comparison in fn_bIsLanPeer works on plain numbers.
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    address = ntohl(parsed.s_addr);
    return true;
}

// The byte range of a VOD piece, clipped to the task's data.
BTVODByteRange vodRange(const BTVODTaskInfo& info, uint32_t vodPiece) {
    BTVODByteRange range;
    // With 8192-byte pieces and 20000 bytes of data, piece 2 gives offset 16384 and length
    // min(8192, 3616) = 3616.
    range.nOffset = int64_t{vodPiece} * BTVODTaskInfo::VOD_PIECE_SIZE;
    range.nLength = static_cast<int32_t>(std::min<int64_t>(
        BTVODTaskInfo::VOD_PIECE_SIZE, int64_t{info.nTotalLength} - range.nOffset));
    return range;
}
} // namespace

CBTVODProtocol::CBTVODProtocol(const BTVODServices& services) : m_cServices(services) {}

CBTVODProtocol::~CBTVODProtocol() {
    // Only a started protocol has engine threads to stop and a registered module to remove.
    const bool started = m_pTasksEngine != nullptr;
    if (started) {
        fn_vPrintDiag(DIAG_ENGINE, "CBTVODProtocol::m_pTasksEngine->fn_vStopMonitor()!\n");
        m_pTasksEngine->fn_vStopMonitor();
        fn_vPrintDiag(DIAG_ENGINE, "CBTVODProtocol::m_pTasksEngine->fn_vStopEngine()!\n");
        m_pTasksEngine->fn_vStopEngine();
        fn_vPrintDiag(DIAG_ENGINE, "CBTVODProtocol::taskengine stopped!\n");
    }
    // The connections post their last events to the tasks, and the pool leaves the
    // engine: the pool goes first, then the engine, which still knows the groups.
    m_pPool.reset();
    m_pTasksEngine.reset();
    // The groups and their tasks are destroyed only after the engine that runs them is gone.
    m_pGroup1.reset();
    m_pGroup2.reset();
    m_pScheduler.reset();
    m_pNeighbours.reset();
    m_pPeerSources.reset();
    // Registering null removes the module's values, which were registered by fn_bStart.
    if (started)
        CModuleVarRegistry::fn_pGet()->fn_vRegisterModule(CBTVODModuleVar::MODULE, nullptr);
}

bool CBTVODProtocol::fn_bStart() {
    // A second call does nothing and reports success.
    if (m_pTasksEngine)
        return true;
    CModuleVarRegistry* registry = CModuleVarRegistry::fn_pGet();
    // The destructor later registers null under the same name. fn_vSetSpeedLimits addresses these
    // values as "BTVOD:" plus the variable name.
    registry->fn_vRegisterModule(CBTVODModuleVar::MODULE, &m_cModuleVar);
    std::string port;
    // The listen port is read as text from the MAIN module and converted to a 16-bit port for the
    // pool.
    registry->fn_bGetVar("MAIN:g_nLISTEN_PORT", port);
    m_pTasksEngine = std::make_unique<CTasksEngine>();
    m_pPool = std::make_unique<CBTVODConnectionsPool>(
        m_pTasksEngine.get(), this, fn_usDecimalToU16(port), g_sBTVOD_STATS_URL.fn_sGet());
    m_pGroup1 = std::make_unique<CTaskGroup>();
    m_pGroup2 = std::make_unique<CTaskGroup>();
    m_pPeerSources = std::make_unique<CPeerSourceTask>(m_cServices.pBooster);
    // Both callbacks capture this. The destructor resets the neighbour task before the peer
    // sources it queries, and the null check covers the time after the peer sources are gone.
    m_pNeighbours = std::make_unique<CNeighbourTask>(
        m_pPool.get(),
        [this](int32_t key, size_t n, bool newOnly, std::vector<PeerAddress>& out) {
            if (m_pPeerSources)
                m_pPeerSources->fn_vGetCandidatePeers(key, n, newOnly, out);
        },
        [this](int32_t key) { return fn_fProgress(key); });
    m_pScheduler = std::make_unique<CBTDownloadTaskScheduler>(this);
    // Group 1 holds the peer-source and neighbour tasks; group 2 holds the scheduler alone.
    m_pGroup1->fn_vAddTask(m_pPeerSources.get());
    m_pGroup1->fn_vAddTask(m_pNeighbours.get());
    m_pGroup2->fn_vAddTask(m_pScheduler.get());
    m_pTasksEngine->fn_vAddTaskGroup(m_pGroup1.get());
    m_pTasksEngine->fn_vAddTaskGroup(m_pGroup2.get());
    // The monitor is started even when the engine fails to start. The result is true only when
    // both succeed.
    const bool started = m_pTasksEngine->fn_vStartEngine();
    return m_pTasksEngine->fn_vStartMonitor() && started;
}

PeerAddress CBTVODProtocol::fn_cServiceAddress() {
    PeerAddress service;
    // A local address that is not known yet is advertised as 0.0.0.0.
    service.sAddress = fn_sLocalAddress().empty() ? "0.0.0.0" : fn_sLocalAddress();
    service.usPort = fn_usLocalPort();
    return service;
}

void CBTVODProtocol::fn_vCreateEntry(const BTVODTaskInfo& info, const PeerAddress& service) {
    std::lock_guard<std::mutex> guard(m_mxTable);
    // operator[] creates or overwrites the entry. The recorded progress resets to 0, so a finish
    // for a reused key is recorded again.
    TaskEntry& entry = m_mTable[info.nTaskKey];
    entry.cInfo = info;
    entry.cService = service;
    entry.fProgress = 0;
}

ProgramRecord CBTVODProtocol::fn_cProgramRecord(const BTVODTaskInfo& info) {
    ProgramRecord record;
    fn_vSetProgramName(record, info.sName);
    // The 20-byte info hash serves as the program's id.
    std::memcpy(record.aId, info.aInfoHash, 20);
    record.nKind = PROGRAM_KIND_VOD;
    return record;
}

void CBTVODProtocol::fn_vWriteUsage(const std::string& record) {
    if (m_cServices.pProgramClient)
        m_cServices.pProgramClient->WriteUsageRecord(record);
}

void CBTVODProtocol::fn_vNoteProgress(TaskEntry& entry, float progress) {
    // finishedNow is true only on the first crossing of 100. For example, a stored 0 and a new 100
    // write the finish record and mark the program; the next call with a stored 100 does nothing.
    // Values below 100 are never stored.
    const bool finishedNow = progress >= 100.0f && entry.fProgress < 100.0f;
    if (progress >= 100.0f)
        entry.fProgress = progress;
    if (!finishedNow)
        return;
    fn_vWriteUsage(fn_sVodFinishDownloadRecord(fn_tLocalUsageTime(), entry.cInfo.aInfoHash));
    if (m_cServices.pProgramClient)
        m_cServices.pProgramClient->MarkProgram(fn_cProgramRecord(entry.cInfo));
}

void CBTVODProtocol::fn_vAnnounceStarted(const BTVODTaskInfo& info,
                                         const std::string& torrentPath) {
    if (m_cServices.pProgramClient)
        m_cServices.pProgramClient->AddProgram(fn_cProgramRecord(info), torrentPath);
    // A task that is already complete in the store when it starts is recorded as finished right
    // away.
    const float progress = fn_fProgress(info.nTaskKey);
    fn_vWriteUsage(fn_sVodStartDownloadRecord(fn_tLocalUsageTime(), info.aInfoHash,
                                              static_cast<unsigned>(progress)));
    if (progress >= 100.0f) {
        std::lock_guard<std::mutex> guard(m_mxTable);
        auto at = m_mTable.find(info.nTaskKey);
        if (at != m_mTable.end())
            fn_vNoteProgress(at->second, progress);
    }
    // Counters start at zero here. fn_vOnPiecesReceived and fn_vAddUploaded add only to keys that
    // exist, so traffic for a task is counted only from this point on.
    std::lock_guard<std::mutex> guard(m_mxCounters);
    m_mDownloaded[info.nTaskKey] = 0;
    m_mUploaded[info.nTaskKey] = 0;
}

bool CBTVODProtocol::fn_bStartLoaded(const BTVODTaskInfo& info, const PeerAddress& service,
                                     const std::string& torrentPath) {
    fn_vCreateEntry(info, service);
    // If the store cannot open the task, the table entry and the booster's hash are removed again,
    // so nothing of the task remains.
    if (!m_cServices.pStore->fn_bOpenTask(info)) {
        // The store cannot hold the task: it does not start.
        {
            std::lock_guard<std::mutex> guard(m_mxTable);
            m_mTable.erase(info.nTaskKey);
        }
        m_cServices.pBooster->fn_vForgetHash(info.aInfoHash);
        return false;
    }
    // The task is registered in this order: pool, peer sources, neighbours, scheduler. The started
    // records follow once all four know it.
    m_pPool->fn_bAddTask(info);
    m_pPeerSources->fn_vAddTask(info, service);
    m_pNeighbours->fn_vAddTask(info, g_nBTVOD_DEF_MAX_NEIGHBORS.load());
    m_pScheduler->fn_bStartDownload(info);
    fn_vAnnounceStarted(info, torrentPath);
    return true;
}

void CBTVODProtocol::fn_vRefreshLocalAddress(const PeerAddress& service) {
    uint32_t local = 0;
    // An address that does not parse leaves the previous local address in use for LAN checks.
    if (parseIPv4(service.sAddress, local))
        m_nLocalAddress = local;
}

bool CBTVODProtocol::fn_bStartTask(const BTVODTaskInfo& info, const std::string& torrentPath) {
    if (!m_pPool || !m_cServices.pBooster || !m_cServices.pStore)
        return false;
    const PeerAddress service = fn_cServiceAddress();
    fn_vRefreshLocalAddress(service);
    // A failed announce returns before any table entry is made.
    if (!m_cServices.pBooster->fn_bAnnounceTask(info, service))
        return false;
    return fn_bStartLoaded(info, service, torrentPath);
}

bool CBTVODProtocol::fn_bStartTaskFromFile(const std::string& torrentPath, BTVODTaskInfo& info) {
    if (!m_pPool || !m_cServices.pBooster || !m_cServices.pStore)
        return false;
    const PeerAddress service = fn_cServiceAddress();
    fn_vRefreshLocalAddress(service);
    if (!m_cServices.pBooster->fn_bLoadAndAnnounce(torrentPath, service, info))
        return false;
    return fn_bStartLoaded(info, service, torrentPath);
}

// Publishing turns a local media file into a torrent, announces it and hands the file to the
// store. The task is then added only to the pool, not to the scheduler, neighbours or peer
// sources.
bool CBTVODProtocol::fn_bPublishTask(const std::string& mediaPath, const std::string& name,
                                     const std::string& torrentPath, BTVODTaskInfo& info) {
    if (!m_pPool || !m_cServices.pBooster || !m_cServices.pStore)
        return false;
    if (!m_cServices.pBooster->fn_bMakeTorrentFile(mediaPath, name, torrentPath))
        return false;
    const PeerAddress service = fn_cServiceAddress();
    if (!m_cServices.pBooster->fn_bLoadAndAnnounce(torrentPath, service, info))
        return false;
    fn_vCreateEntry(info, service);
    if (!m_cServices.pStore->fn_bPublishFile(mediaPath, info))
        return false;
    m_pPool->fn_bAddTask(info);
    fn_vAnnounceStarted(info, torrentPath);
    return true;
}

void CBTVODProtocol::fn_vStopTask(const BTVODTaskInfo& info) {
    // Progress is read before the store closes the task, because the stop record reports it.
    const float progress = fn_fProgress(info.nTaskKey);
    // m_pScheduler is set only after fn_bStart, so the other engine tasks and the pool exist too.
    if (m_pScheduler) {
        m_pScheduler->fn_vStopDownload(info);
        m_pNeighbours->fn_vRemoveTask(info);
        m_pPeerSources->fn_vRemoveTask(info);
        m_pPool->fn_vRemoveTask(info);
    }
    if (m_cServices.pStore)
        m_cServices.pStore->fn_vCloseTask(info);
    if (m_cServices.pBooster)
        m_cServices.pBooster->fn_vForgetHash(info.aInfoHash);
    {
        std::lock_guard<std::mutex> guard(m_mxTable);
        m_mTable.erase(info.nTaskKey);
    }
    if (m_cServices.pProgramClient)
        m_cServices.pProgramClient->RemoveProgram(fn_cProgramRecord(info));
    fn_vWriteUsage(fn_sVodStopDownloadRecord(fn_tLocalUsageTime(), info.aInfoHash,
                                             static_cast<unsigned>(progress)));
    // Erasing the counters makes later traffic for this key go uncounted.
    std::lock_guard<std::mutex> guard(m_mxCounters);
    m_mDownloaded.erase(info.nTaskKey);
    m_mUploaded.erase(info.nTaskKey);
}

void CBTVODProtocol::fn_vSetSpeedLimits(int32_t upload, int32_t download) {
    CModuleVarRegistry* registry = CModuleVarRegistry::fn_pGet();
    // The limits are set through the registry by their BTVOD-qualified names, in bytes per second.
    registry->fn_bSetVar("BTVOD:g_nBTVOD_DEF_MAXUPLOAD_SPEED", std::to_string(upload));
    registry->fn_bSetVar("BTVOD:g_nBTVOD_DEF_MAXDOWNLOAD_SPEED", std::to_string(download));
}

bool CBTVODProtocol::fn_bFetchProgramTorrent(const ProgramRecord& record,
                                             const std::string& destination,
                                             const std::string& url) {
    return m_cServices.pProgramClient &&
           m_cServices.pProgramClient->FetchProgramTorrent(record, destination, url);
}

// Without a program client the list is emptied and 0 is returned.
int CBTVODProtocol::fn_vGetAllPrograms(std::vector<ListedProgram>& programs) {
    if (!m_cServices.pProgramClient) {
        programs.clear();
        return 0;
    }
    return m_cServices.pProgramClient->GetAllPrograms(programs);
}

void CBTVODProtocol::fn_vGetTaskStats(std::map<int32_t, BTVODTaskStats>& stats) {
    stats.clear();
    // The table lock is held for the whole loop, because fn_vNoteProgress changes the entries. The
    // store and the neighbour task are queried while it is held.
    std::lock_guard<std::mutex> guard(m_mxTable);
    for (auto& [key, entry] : m_mTable) {
        BTVODTaskStats& task = stats[key];
        // Polling the stats also records finishes: the first poll that sees 100 writes the finish
        // record.
        task.fProgress = fn_fProgress(key);
        fn_vNoteProgress(entry, task.fProgress);
        BTVODNeighbourSnapshot snapshot;
        fn_vGetNeighbourSnapshot(key, snapshot);
        for (const auto& [peer, state] : snapshot) {
            BTVODNeighbourStats& neighbour = task.mNeighbours[peer];
            neighbour.fPercent = state.cPieces.fn_fPercent();
            neighbour.bOurs = state.bOurs;
            neighbour.bChokedByPeer = state.bChokedByPeer;
            neighbour.fDownRate = state.fDownRate;
            neighbour.fUpRate = state.fUpRate;
            // The float totals are truncated into 32-bit counts.
            neighbour.nReceived = static_cast<uint32_t>(state.fTotalReceived);
            neighbour.nSent = static_cast<uint32_t>(state.fTotalSent);
            // Task rates are the sums of the per-neighbour rates.
            task.fDownRate += state.fDownRate;
            task.fUpRate += state.fUpRate;
        }
    }
}

void CBTVODProtocol::fn_vDeleteTask(const BTVODTaskInfo& info, bool deleteFiles) {
    // The task is stopped and closed in the store before the store deletes it.
    fn_vStopTask(info);
    if (m_cServices.pStore)
        m_cServices.pStore->fn_vDeleteTask(info, deleteFiles);
}

void CBTVODProtocol::fn_vTakeTraffic(std::map<int32_t, double>& uploaded,
                                     std::map<int32_t, double>& downloaded) {
    // The maps are copied, then zeroed rather than cleared. The keys of running tasks stay, so
    // each call returns the traffic since the previous call.
    std::lock_guard<std::mutex> guard(m_mxCounters);
    uploaded = m_mUploaded;
    downloaded = m_mDownloaded;
    for (auto& [key, bytes] : m_mUploaded)
        bytes = 0;
    for (auto& [key, bytes] : m_mDownloaded)
        bytes = 0;
}

CBTVODPieceMessage* CBTVODProtocol::fn_pNewPieceMessage() {
    return CBTVODPieceMessage::fn_pCreate();
}

// Drops the caller's reference; the message is destroyed only when its last reference goes.
void CBTVODProtocol::fn_vDeleteObject(CBTVODPieceMessage* message) {
    if (message)
        message->fn_vRelease();
}

void CBTVODProtocol::fn_vGetTorrentPieceBitmap(int32_t taskKey, uint8_t* out, uint32_t& length) {
    if (m_cServices.pStore)
        m_cServices.pStore->fn_vGetTorrentPieceBitmap(taskKey, out, length);
    else
        length = 0;
}

bool CBTVODProtocol::fn_bHasTorrentPiece(int32_t taskKey, uint32_t index) {
    return m_cServices.pStore && m_cServices.pStore->fn_bHasTorrentPiece(taskKey, index);
}

void CBTVODProtocol::fn_vGetVodPieceBits(int32_t taskKey, uint32_t start, uint32_t count,
                                         uint8_t* out, uint32_t& length, uint32_t& first,
                                         uint32_t& bits) {
    // Without a store the outputs are left as the caller set them.
    if (m_cServices.pStore)
        m_cServices.pStore->fn_vGetVodPieceBits(taskKey, start, count, out, length, first, bits);
}

bool CBTVODProtocol::fn_bGetWindow(int32_t taskKey, PlaybackWindow& window) {
    return m_cServices.pStore && m_cServices.pStore->fn_bGetWindow(taskKey, window);
}

int32_t CBTVODProtocol::fn_nNeighbourCount(int32_t taskKey) {
    return m_pPool ? m_pPool->fn_nNeighbourCount(taskKey) : 0;
}

void CBTVODProtocol::fn_vGetServiceAddr(int32_t taskKey, PeerAddress& address) {
    // For an unknown task the address is left unchanged and a diagnostic is printed.
    std::lock_guard<std::mutex> guard(m_mxTable);
    auto at = m_mTable.find(taskKey);
    if (at == m_mTable.end()) {
        fn_vPrintDiag(DIAG_ENGINE, "CBTVODProtocol::fn_vGetServiceAddr: no task %d\n", taskKey);
        return;
    }
    address = at->second.cService;
}

void CBTVODProtocol::fn_vGetCandidatePeers(int32_t taskKey, size_t n,
                                           std::vector<PeerAddress>& out) {
    if (m_pPeerSources)
        m_pPeerSources->fn_vGetCandidatePeers(taskKey, n, false, out);
}

bool CBTVODProtocol::fn_bIsLanPeer(const std::string& address) {
    uint32_t peer = 0;
    if (!parseIPv4(address, peer))
        return false;
    const uint32_t mask = static_cast<uint32_t>(g_nLanMask.load());
    return (peer & mask) == (m_nLocalAddress.load() & mask);
}

void CBTVODProtocol::fn_vPost(CEngineTask* task, std::shared_ptr<BTVODMessage> made) {
    // A null task, as before fn_bStart, drops the message.
    if (task)
        task->fn_vPost(std::move(made));
}

void CBTVODProtocol::fn_vOnPiecesReceived(int32_t taskKey, const PeerAddress& peer,
                                          const std::vector<uint32_t>& pieces,
                                          CBTVODPacket* packet) {
    // The piece length lets the stored message turn index and begin into a byte offset. For an
    // unknown task the call returns at once and nothing is posted, queued or counted.
    int32_t pieceLength = 0;
    {
        std::lock_guard<std::mutex> guard(m_mxTable);
        auto at = m_mTable.find(taskKey);
        if (at == m_mTable.end())
            return;
        pieceLength = at->second.cInfo.nPieceLength;
    }
    auto received = message(BTVOD_EVENT_PIECES_RECEIVED, taskKey, peer);
    received->vPieces = pieces;
    // The scheduler hears of the pieces before the data is queued for writing.
    fn_vPost(m_pScheduler.get(), std::move(received));
    if (CBTVODPieceMessage* piece = CBTVODPieceMessage::fn_pCreate()) {
        // The message takes its own reference to the packet; the caller's reference is untouched.
        piece->fn_vAdoptPacket(packet, pieceLength);
        if (m_cServices.pStore)
            m_cServices.pStore->fn_vQueueWrite(taskKey, piece);
        // Releases the creation reference. From here the message lives on only through any
        // reference the store took.
        piece->fn_vRelease();
    }
    std::lock_guard<std::mutex> guard(m_mxCounters);
    auto counter = m_mDownloaded.find(taskKey);
    if (counter != m_mDownloaded.end())
        counter->second += double(pieces.size()) * BTVODTaskInfo::VOD_PIECE_SIZE;
}

void CBTVODProtocol::fn_vAddUploaded(int32_t taskKey, uint64_t bytes) {
    std::lock_guard<std::mutex> guard(m_mxCounters);
    auto counter = m_mUploaded.find(taskKey);
    if (counter != m_mUploaded.end())
        counter->second += double(bytes);
}

void CBTVODProtocol::fn_vQueueRequest(int32_t taskKey, const PeerAddress& peer, bool lanPeer,
                                      uint32_t vodPiece) {
    BTVODTaskInfo info;
    {
        std::lock_guard<std::mutex> guard(m_mxTable);
        auto at = m_mTable.find(taskKey);
        if (at == m_mTable.end())
            return;
        // vodRange needs only the total length.
        info.nTotalLength = at->second.cInfo.nTotalLength;
    }
    auto request = message(BTVOD_CMD_REQUEST_PIECE, taskKey, peer);
    request->bLanPeer = lanPeer;
    request->cRange = vodRange(info, vodPiece);
    // Piece requests, like cancels, HAVE announcements and drops, are posted to the neighbour
    // task.
    fn_vPost(m_pNeighbours.get(), std::move(request));
}

void CBTVODProtocol::fn_vQueueCancels(int32_t taskKey, const PeerAddress& peer, uint32_t vodPiece) {
    BTVODTaskInfo info;
    {
        std::lock_guard<std::mutex> guard(m_mxTable);
        auto at = m_mTable.find(taskKey);
        if (at == m_mTable.end())
            return;
        info.nTotalLength = at->second.cInfo.nTotalLength;
    }
    auto cancel = message(BTVOD_CMD_CANCEL_PIECE, taskKey, peer);
    // A cancel carries a list of ranges; this call adds one.
    cancel->vRanges.push_back(vodRange(info, vodPiece));
    fn_vPost(m_pNeighbours.get(), std::move(cancel));
}

void CBTVODProtocol::fn_vAnnounceHave(int32_t taskKey, const std::vector<uint32_t>& pieces) {
    auto have = message(BTVOD_CMD_SEND_HAVE, taskKey);
    have->vPieces = pieces;
    fn_vPost(m_pNeighbours.get(), std::move(have));
}

void CBTVODProtocol::fn_vDropRequests(int32_t taskKey) {
    fn_vPost(m_pNeighbours.get(), message(BTVOD_CMD_DROP_REQUESTS, taskKey));
}

void CBTVODProtocol::fn_vRejectPeer(int32_t taskKey, const PeerAddress& peer) {
    if (m_pPool)
        m_pPool->fn_vRejectPeer(taskKey, peer);
}

void CBTVODProtocol::fn_vGetNeighbourSnapshot(int32_t taskKey, BTVODNeighbourSnapshot& snapshot) {
    if (m_pNeighbours)
        m_pNeighbours->fn_vCopySnapshot(taskKey, snapshot);
}

uint64_t CBTVODProtocol::fn_nSnapshotGeneration() {
    return m_pNeighbours ? m_pNeighbours->fn_nGeneration() : 0;
}

void CBTVODProtocol::fn_vTakeFailedPieces(int32_t taskKey, std::vector<BTVODFailedPiece>& pieces) {
    pieces.clear();
    if (m_cServices.pStore)
        m_cServices.pStore->fn_vTakeFailedPieces(taskKey, pieces);
}

bool CBTVODProtocol::fn_bGetVodDigests(int32_t taskKey, uint32_t piece,
                                       std::vector<BTVODPieceDigest>& digests) {
    return m_cServices.pStore && m_cServices.pStore->fn_bGetVodDigests(taskKey, piece, digests);
}

void CBTVODProtocol::fn_vOnPeerEvent(BTVODMessageType type, int32_t taskKey,
                                     const PeerAddress& peer) {
    auto event = message(type, taskKey, peer);
    // Connect and gone events also go to the peer sources. Every peer event goes to the scheduler,
    // and both receivers share the same message object.
    if (type == BTVOD_EVENT_PEER_CONNECTED || type == BTVOD_EVENT_PEER_GONE)
        fn_vPost(m_pPeerSources.get(), event);
    fn_vPost(m_pScheduler.get(), std::move(event));
}

CBTVODPieceMessage* CBTVODProtocol::fn_pReadPiece(int32_t taskKey, int64_t offset, int32_t length) {
    return m_cServices.pStore ? m_cServices.pStore->fn_pReadPiece(taskKey, offset, length)
                              : nullptr;
}

float CBTVODProtocol::fn_fProgress(int32_t taskKey) {
    return m_cServices.pStore ? m_cServices.pStore->fn_fProgress(taskKey) : 0.0f;
}

size_t CBTVODProtocol::fn_nPendingWrites() {
    return m_cServices.pStore ? m_cServices.pStore->fn_nPendingWrites() : 0;
}

void CBTVODProtocol::fn_vSendReport(const std::string& requestId, const std::string& url) {
    CHttpDownloader* fetcher = m_cServices.pFetcher;
    if (!fetcher)
        return;
    // A report is fetched once: its entry goes when the answer arrived.
    fetcher->AddDownload(
        requestId, url, 0, HTTP_DOWNLOAD_MEMORY, 0,
        [fetcher](uintptr_t, const std::string& key) { fetcher->RemoveDownload(key); });
}

CConnection* CBTVODProtocol::fn_bOfferConnection(CConnection* pending) {
    if (!m_pPool || !pending)
        return nullptr;
    // The opening bytes are copied while the receive buffer is locked, then parsed after it is
    // unlocked.
    uint8_t opening[BTVOD_HANDSHAKE_SIZE];
    bool whole = false;
    {
        CByteBuffer* buffer = pending->fn_pLockRecvBuffer();
        // With fewer bytes than a whole handshake, or a handshake that does not parse, the
        // connection is not taken and null is returned.
        whole = buffer && buffer->fn_nLength() >= BTVOD_HANDSHAKE_SIZE;
        if (whole)
            std::memcpy(opening, buffer->fn_pData(), BTVOD_HANDSHAKE_SIZE);
        pending->fn_vUnlockRecvBuffer();
    }
    BTVODHandshake handshake;
    if (!whole || !fn_bParseHandshake(opening, handshake))
        return nullptr;
    std::string address;
    uint16_t port = 0;
    pending->fn_vGetRemoteAddress(address, port);
    PeerAddress peer;
    // The remote address text is cut to PeerAddress::TEXT_MAX characters.
    peer.sAddress = address.substr(0, PeerAddress::TEXT_MAX);
    peer.usPort = port;
    // Whether the pool can place the peer is decided before the takeover; the callback then
    // applies that decision to the taken connection.
    const bool placeable = m_pPool->fn_bPlaceIncoming(handshake.aInfoHash, peer);
    // A refused connection is still taken, refused before the pool's threads see it
    // (they may destroy it at once); the pool then destroys it.
    return fn_pTakeOverIfOpening(pending, BTVOD_PROTOCOL_HEADER, 20, false, m_pPool.get(),
                                 [placeable](CConnection* taken) {
                                     if (!placeable)
                                         static_cast<CBTVODConnection*>(taken)->fn_vRefuse();
                                 });
}

bool CBTVODProtocol::fn_bMayClaim(const uint8_t* opening, size_t length) {
    // Only the first min(length, 20) bytes are compared with the protocol header. A partial
    // opening of 5 bytes that matches so far can therefore still be claimed.
    return std::memcmp(opening, BTVOD_PROTOCOL_HEADER, std::min<size_t>(length, 20)) == 0;
}
