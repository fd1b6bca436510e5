// The bridge's task table: the transfer tasks by number, their torrent files under
// task_torrent/, states and statistics, and the operations of the transfer page.
#include "CEngineBridge.h"
#include "Diagnostics.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace {
// Copies the 20 hash bytes into an array so the hash can key m_mHashes; the pointer must reach 20
// readable bytes.
std::array<uint8_t, 20> hashKey(const uint8_t hash[20]) {
    std::array<uint8_t, 20> key{};
    std::copy(hash, hash + 20, key.begin());
    return key;
}

// A file that is already gone is not reported, because remove then returns false with no error
// set.
void removeFile(const std::string& path) {
    std::error_code failed;
    if (!std::filesystem::remove(path, failed) && failed)
        fn_vPrintDiag(DIAG_ENGINE, "cannot delete %s: %s\n", path.c_str(),
                      failed.message().c_str());
}

// Download states file a task in m_vDownloads and all others in m_vPublications; a stopped
// download stays a download.
bool isDownloadState(TaskState state) {
    return state == TaskState::Downloading || state == TaskState::DownloadStopped;
}

// Only tasks in these states take fresh statistics in RefreshStats.
bool isRunningState(TaskState state) {
    return state == TaskState::Downloading || state == TaskState::Publishing;
}
} // namespace

// Returns the task's number in m_vTasks, which fn_vAppendTask and fn_vRemoveTask keep current.
std::optional<size_t> CEngineBridge::fn_nFindTask(const uint8_t hash[20]) const {
    const auto found = m_mHashes.find(hashKey(hash));
    if (found == m_mHashes.end())
        return std::nullopt;
    return found->second;
}

// There is no bounds check: n must be below m_vTasks.size().
bool CEngineBridge::fn_bIsDownload(size_t n) const {
    return isDownloadState(m_vTasks[n].eState);
}

// The name is the UTC time to the millisecond followed by one counter digit that advances modulo
// 10, so up to ten names made within one millisecond still differ. The folder is the one
// fn_vRestoreTasks scans.
std::string CEngineBridge::fn_sNewTorrentPath() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    m_nPathCounter = (m_nPathCounter + 1) % 10;
    char name[64];
    std::snprintf(name, sizeof(name), "%04d%02d%02d%02d%02d%02d%03d%u.torrent", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis), m_nPathCounter);
    return m_cOptions.sDataFolder + "task_torrent/" + name;
}

// The new task's number is the table size before the push; the hash map and one of the two lists
// record it, chosen by the given state.
void CEngineBridge::fn_vAppendTask(const BTVODTaskInfo& info, const std::string& torrentPath,
                                   TaskState state, float progress) {
    const size_t n = m_vTasks.size();
    BridgeTask task;
    task.cInfo = info;
    task.sTorrentPath = torrentPath;
    task.cStats.fProgress = progress;
    task.eState = state;
    m_vTasks.push_back(std::move(task));
    m_mHashes[hashKey(info.aInfoHash)] = n;
    (isDownloadState(state) ? m_vDownloads : m_vPublications).push_back(n);
}

// Erasing shifts every later task down by one, so each stored number above n drops by one:
// removing 2 from tasks 0 to 4 turns 3 into 2 and 4 into 3. Adjusting m_nCurrentTask is left to
// the caller.
void CEngineBridge::fn_vRemoveTask(size_t n) {
    m_mHashes.erase(hashKey(m_vTasks[n].cInfo.aInfoHash));
    m_vTasks.erase(m_vTasks.begin() + static_cast<std::ptrdiff_t>(n));
    for (auto& [hash, number] : m_mHashes) {
        if (number > n)
            --number;
    }
    for (std::vector<size_t>* list : {&m_vDownloads, &m_vPublications}) {
        std::erase(*list, n);
        for (size_t& number : *list) {
            if (number > n)
                --number;
        }
    }
}

// Checks the given file for a duplicate before copying it into task_torrent/, where the task lives
// and where the next start restores it from.
OpenTorrentResult CEngineBridge::OpenTorrentFile(const std::string& path) {
    if (!m_bStarted)
        return OpenTorrentResult::NotATorrent;
    BTVODTaskInfo info;
    if (!m_pEngines->fn_bLoadTaskInfo(path, info))
        return OpenTorrentResult::NotATorrent;
    if (fn_nFindTask(info.aInfoHash))
        return OpenTorrentResult::AlreadyListed;
    const std::string copy = fn_sNewTorrentPath();
    std::error_code failed;
    // copy_options::none makes the copy fail when the generated name already exists.
    if (!std::filesystem::copy_file(path, copy, std::filesystem::copy_options::none, failed))
        return OpenTorrentResult::CopyFailed;
    BTVODTaskInfo copied;
    if (!m_pEngines->fn_bLoadTaskInfo(copy, copied)) {
        // The copy changed under us; nothing is listed for it.
        removeFile(copy);
        return OpenTorrentResult::NotATorrent;
    }
    if (!m_pEngines->fn_bStartTask(copied, copy))
        fn_vPrintDiag(DIAG_ENGINE, "task %s did not start\n", copy.c_str());
    fn_vAppendTask(copied, copy, TaskState::Downloading, 0.0f);
    m_rPanel.RefreshTaskLists();
    return OpenTorrentResult::Added;
}

// The fetched file is listed where it lies, not copied. A hash that is already listed plays that
// task instead, and a new task is played as the last one, which is where fn_vAppendTask put it.
AddFetchedResult CEngineBridge::AddFetchedTask(std::unique_ptr<TorrentFetchRequest> request) {
    if (!m_bStarted || !request)
        return AddFetchedResult::NotATorrent;
    BTVODTaskInfo info;
    if (!m_pEngines->fn_bLoadTaskInfo(request->sTorrentPath, info))
        return AddFetchedResult::NotATorrent;
    if (const std::optional<size_t> listed = fn_nFindTask(info.aInfoHash)) {
        PlayTask(*listed);
        return AddFetchedResult::AlreadyListed;
    }
    if (!m_pEngines->fn_bStartTask(info, request->sTorrentPath))
        fn_vPrintDiag(DIAG_ENGINE, "task %s did not start\n", request->sTorrentPath.c_str());
    fn_vAppendTask(info, request->sTorrentPath, TaskState::Downloading, 0.0f);
    m_rPanel.RefreshTaskLists();
    PlayTask(m_vTasks.size() - 1);
    return AddFetchedResult::Added;
}

PublishResult CEngineBridge::PublishMediaFile(const std::string& mediaPath,
                                              const std::string& name) {
    if (!m_bStarted)
        return PublishResult::Failed;
    const std::string torrentPath = fn_sNewTorrentPath();
    BTVODTaskInfo info;
    // The engines write the new torrent to torrentPath; the task is listed as publishing at full
    // progress.
    if (!m_pEngines->fn_bPublishTask(mediaPath, name, torrentPath, info))
        return PublishResult::Failed;
    if (fn_nFindTask(info.aInfoHash)) {
        // The same content is listed already: keep one task for it.
        removeFile(torrentPath);
        return PublishResult::Failed;
    }
    fn_vAppendTask(info, torrentPath, TaskState::Publishing, 100.0f);
    m_rPanel.RefreshTaskLists();
    return PublishResult::Published;
}

// Only a stopped download restarts. When reloading the torrent file fails, the old info stays and
// its task key is used to read the progress.
void CEngineBridge::StartDownload(size_t n) {
    if (n >= m_vTasks.size() || m_vTasks[n].eState != TaskState::DownloadStopped)
        return;
    BridgeTask& task = m_vTasks[n];
    BTVODTaskInfo info;
    if (m_pEngines->fn_bStartTaskFromFile(task.sTorrentPath, info))
        task.cInfo = info;
    task.cStats.fProgress = m_pEngines->fn_fProgress(task.cInfo.nTaskKey);
    task.eState = TaskState::Downloading;
}

void CEngineBridge::StopDownload(size_t n) {
    if (n >= m_vTasks.size() || m_vTasks[n].eState != TaskState::Downloading)
        return;
    // Stopping the task being played first stops the media in video-on-demand mode and drops it as
    // the current task.
    if (m_nCurrentTask == n) {
        if (m_eMode == PlayMode::VideoOnDemand)
            fn_rFrame().StopMedia();
        fn_vForgetPlayedTask();
    }
    m_pEngines->fn_vStopTask(m_vTasks[n].cInfo);
    m_vTasks[n].eState = TaskState::DownloadStopped;
}

void CEngineBridge::StartPublish(size_t n) {
    if (n >= m_vTasks.size() || m_vTasks[n].eState != TaskState::PublishStopped)
        return;
    BridgeTask& task = m_vTasks[n];
    BTVODTaskInfo info;
    if (m_pEngines->fn_bStartTaskFromFile(task.sTorrentPath, info))
        task.cInfo = info;
    task.eState = TaskState::Publishing;
}

void CEngineBridge::StopPublish(size_t n) {
    if (n >= m_vTasks.size() || m_vTasks[n].eState != TaskState::Publishing)
        return;
    // The played task is handled the same way as in StopDownload.
    if (m_nCurrentTask == n) {
        if (m_eMode == PlayMode::VideoOnDemand)
            fn_rFrame().StopMedia();
        fn_vForgetPlayedTask();
    }
    m_pEngines->fn_vStopTask(m_vTasks[n].cInfo);
    m_vTasks[n].eState = TaskState::PublishStopped;
}

void CEngineBridge::DeleteTask(size_t n, bool deleteFiles) {
    if (n >= m_vTasks.size())
        return;
    // The played number is fixed before removal: deleting task 1 while task 3 plays makes the
    // played number 2.
    if (m_nCurrentTask == n) {
        if (m_eMode == PlayMode::VideoOnDemand)
            fn_rFrame().CloseAllMedia();
        fn_vForgetPlayedTask();
    } else if (m_nCurrentTask && *m_nCurrentTask > n) {
        m_nCurrentTask = *m_nCurrentTask - 1;
    }
    // The info is copied first because fn_vRemoveTask destroys the task; the table is updated
    // before the engines delete their side.
    const BTVODTaskInfo info = m_vTasks[n].cInfo;
    removeFile(m_vTasks[n].sTorrentPath);
    fn_vRemoveTask(n);
    m_pEngines->fn_vDeleteTask(info, deleteFiles);
    m_rPanel.RefreshTaskLists();
}

void CEngineBridge::DeleteAllDownloads(bool deleteFiles) {
    // With no publications every task is a download, so one DeleteAll pass does the work;
    // otherwise each DeleteTask refreshes the panel once.
    if (m_vPublications.empty()) {
        DeleteAll(deleteFiles);
        return;
    }
    // From the highest number down, so the numbers still to go stay valid.
    std::vector<size_t> numbers = m_vDownloads;
    std::sort(numbers.rbegin(), numbers.rend());
    for (size_t n : numbers)
        DeleteTask(n, deleteFiles);
}

void CEngineBridge::DeleteAllPublishing(bool deleteFiles) {
    // Mirrors DeleteAllDownloads for the publishing list.
    if (m_vDownloads.empty()) {
        DeleteAll(deleteFiles);
        return;
    }
    std::vector<size_t> numbers = m_vPublications;
    std::sort(numbers.rbegin(), numbers.rend());
    for (size_t n : numbers)
        DeleteTask(n, deleteFiles);
}

void CEngineBridge::DeleteAll(bool deleteFiles) {
    if (m_nCurrentTask) {
        if (m_eMode == PlayMode::VideoOnDemand)
            fn_rFrame().CloseAllMedia();
        fn_vForgetPlayedTask();
    }
    // Swapping empties the table and its indexes before the loop, so the engines are called while
    // the table no longer lists these tasks.
    std::vector<BridgeTask> tasks;
    tasks.swap(m_vTasks);
    m_mHashes.clear();
    m_vDownloads.clear();
    m_vPublications.clear();
    for (const BridgeTask& task : tasks) {
        removeFile(task.sTorrentPath);
        m_pEngines->fn_vDeleteTask(task.cInfo, deleteFiles);
    }
    m_rPanel.RefreshTaskLists();
}

void CEngineBridge::RefreshStats() {
    if (!m_bStarted)
        return;
    // Statistics are matched by task key; a running task that the engines do not report keeps its
    // last figures.
    std::map<int32_t, BTVODTaskStats> stats;
    m_pEngines->fn_vGetTaskStats(stats);
    for (BridgeTask& task : m_vTasks) {
        if (isRunningState(task.eState)) {
            const auto found = stats.find(task.cInfo.nTaskKey);
            if (found != stats.end())
                task.cStats = found->second;
        } else {
            // Stopped tasks keep their progress but show no rates or neighbours.
            task.cStats.fDownRate = 0;
            task.cStats.fUpRate = 0;
            task.cStats.mNeighbours.clear();
        }
    }
}
