/*
 * Keeps one TaskSchedule per task key behind m_mxTasks and drives them. fn_bStartDownload builds a
 * schedule from the store's VOD-piece bits. Each fn_vRunOnce first applies the queued engine
 * events, then walks every task through window update, seek check, deadlines, requests and the
 * periodic jobs. The period timestamps are shared by all tasks and moved only after the whole
 * pass, so in one run either every task does a periodic job or none does.
 */
#include "CBTDownloadTaskScheduler.h"

#include "CBTVODModuleVar.h"
#include "CTimeService.h"
#include "Diagnostics.h"

// The module variables are read again on every run, so a change reaches every schedule within one
// pass.
ScheduleSettings CBTDownloadTaskScheduler::fn_cSettings() {
    ScheduleSettings settings;
    settings.nEmergentPieces = g_nBTVOD_EMERGENT_PIECE_COUNT.load();
    settings.nEmergentDownloaders = g_nBTVOD_EMERGENT_DOWNLOADERS.load();
    settings.nPiecesPerNeighbour = g_nBTVOD_AVPIECES_PERNB.load();
    return settings;
}

bool CBTDownloadTaskScheduler::fn_bStartDownload(const BTVODTaskInfo& info) {
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        // A task already known keeps its schedule, and the call still reports success.
        if (m_mTasks.count(info.nTaskKey))
            return true;
        // Rounds up so that a short last VOD piece counts: a total length one byte above a
        // multiple of the VOD piece size adds one piece.
        const uint32_t vodCount =
            static_cast<uint32_t>((int64_t{info.nTotalLength} + BTVODTaskInfo::VOD_PIECE_SIZE - 1) /
                                  BTVODTaskInfo::VOD_PIECE_SIZE);
        std::vector<uint8_t> bits((vodCount + 7) / 8, 0);
        uint32_t length = static_cast<uint32_t>(bits.size()), first = 0, count = 0;
        m_pHost->fn_vGetVodPieceBits(info.nTaskKey, 0, vodCount, bits.data(), length, first, count);
        // The store must cover exactly pieces 0 to vodCount - 1. Otherwise every bit starts clear,
        // as if nothing were present.
        if (first != 0 || count != vodCount) {
            fn_vPrintDiag(DIAG_ENGINE,
                          "CBTDownloadTaskScheduler: the store gave bits %u..+%u of task %d, "
                          "not 0..+%u\n",
                          first, count, info.nTaskKey, vodCount);
            bits.assign(bits.size(), 0);
        }
        auto schedule = std::make_unique<TaskSchedule>(info, m_pHost, bits);
        schedule->fn_vSetSettings(fn_cSettings());
        schedule->fn_vAwaitChecks();
        m_mTasks.emplace(info.nTaskKey, std::move(schedule));
    }
    // The group is woken after the mutex is released.
    fn_vWakeGroup();
    return true;
}

void CBTDownloadTaskScheduler::fn_vStopDownload(const BTVODTaskInfo& info) {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    m_mTasks.erase(info.nTaskKey);
}

bool CBTDownloadTaskScheduler::fn_bIsIdle() {
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        if (!m_mTasks.empty())
            return false;
    }
    return CEngineTask::fn_bIsIdle();
}

bool CBTDownloadTaskScheduler::fn_bRun() {
    CTimeService::fn_pGet()->fn_vSleep(5000);
    fn_vRunOnce(fn_nNowMillis());
    return true;
}

void CBTDownloadTaskScheduler::fn_vHandle(const BTVODMessage& message, int64_t now) {
    // Called with m_mxTasks held by fn_vRunOnce. An event for a task already stopped is dropped.
    auto at = m_mTasks.find(message.nTaskKey);
    if (at == m_mTasks.end())
        return;
    TaskSchedule& task = *at->second;
    switch (message.fn_eType()) {
    case BTVOD_EVENT_PIECES_RECEIVED:
        task.fn_vFinishPieces(message.cPeer, message.vPieces);
        break;
    case BTVOD_EVENT_PEER_GONE:
        task.fn_vPeerGone(message.cPeer, now);
        break;
    case BTVOD_EVENT_PEER_CHOKED:
        task.fn_vPeerChoked(message.cPeer);
        break;
    case BTVOD_EVENT_PEER_CONNECTED:
        task.fn_vPeerConnected(message.cPeer);
        break;
    default:
        break;
    }
}

void CBTDownloadTaskScheduler::fn_vRunOnce(int64_t now) {
    std::lock_guard<std::mutex> guard(m_mxTasks);
    for (const BTVODMessagePtr& message : fn_dqTakeMessages())
        fn_vHandle(*message, now);
    // The neighbours are copied on the period, and also as soon as the neighbour
    // task has taken new snapshots, so that a new neighbour is used without waiting
    // for both clocks in turn.
    const uint64_t generation = m_pHost->fn_nSnapshotGeneration();
    // The test is strictly greater: with a period of 5000 and the last refresh at 10000, the first
    // refresh comes at 15001.
    const bool refresh = now - m_nLastRefresh > g_nBTVOD_DEF_NBSTATEUPDATE_PERIOD.load() ||
                         generation != m_nSnapshotGeneration;
    m_nSnapshotGeneration = generation;
    const bool reschedule =
        now - m_nLastReschedule > g_nBTVOD_DEF_DOWNLOAD_RESCHEDULE_PERIOD.load();
    const bool adapt = now - m_nLastAdaptation > LIMIT_ADAPTATION_PERIOD_MS;
    const bool purge = now - m_nLastPurge > PURGE_PERIOD_MS;
    const ScheduleSettings settings = fn_cSettings();
    for (auto& [key, task] : m_mTasks) {
        task->fn_vSetSettings(settings);
        if (refresh) {
            BTVODNeighbourSnapshot snapshot;
            m_pHost->fn_vGetNeighbourSnapshot(key, snapshot);
            task->fn_vRefresh(snapshot);
        }
        PlaybackWindow window;
        if (m_pHost->fn_bGetWindow(key, window))
            task->fn_vSetWindow(window);
        const int32_t play = task->fn_rWindow().nPlayPiece;
        // The first run of a task key has no stored play piece, so it never cancels.
        auto last = m_mLastPlayPiece.find(key);
        if (last != m_mLastPlayPiece.end() &&
            fn_bSeekCancels(task->fn_rRequestedOrPresentBits(), task->fn_nVodPieceCount(),
                            last->second, play))
            task->fn_vCancelAll();
        // Stored even when the seek test cancels, so the next run compares against the new
        // position.
        m_mLastPlayPiece[key] = play;
        task->fn_vCheckVerification();
        task->fn_vUpdateDeadlines();
        task->fn_vUpdateBusyTimes();
        if (reschedule)
            task->fn_vReschedule(now);
        // Emergent requests are placed before ordinary ones in every run.
        task->fn_vRequestEmergent(now);
        task->fn_vRequestOrdinary(now);
        if (adapt)
            task->fn_vAdaptLimits();
        if (purge)
            task->fn_vPurge(now);
    }
    if (refresh)
        m_nLastRefresh = now;
    if (reschedule)
        m_nLastReschedule = now;
    if (adapt)
        m_nLastAdaptation = now;
    if (purge)
        m_nLastPurge = now;
}
