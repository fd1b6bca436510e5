// Playback control of the bridge: the three play modes, the frame's play, pause,
// stop and seek forwarded by mode, the buffering holds of the one-second tick,
// program links with their torrent fetch, and the continuation of local files.
#include "CEngineBridge.h"
#include "CTorrentFetchWorkers.h"
#include "InfoHash.h"
#include "TextFormat.h"
#include "UsageRecords.h"

#include <algorithm>

namespace {
// Characters cycled by fn_cNextSpinner behind buffering texts. The step count leaves out the
// terminating zero, giving 4 steps.
constexpr const char SPINNER[] = "-\\|/";
constexpr size_t SPINNER_STEPS = sizeof(SPINNER) - 1;
// Percentage at which a buffer window is complete.
constexpr int32_t WINDOW_COMPLETE = 100;
// The highest fill percentage a live window reaches.
constexpr uint32_t LIVE_WINDOW_FULL = 99;
// The tick counter selects the slower work. Speed is refreshed every 5th tick and neighbour counts
// are recorded every 60th. Traffic is recorded on ticks 3, 123, 243 and so on, so it never falls
// on the same tick as the neighbour record.
constexpr uint32_t SPEED_TICKS = 5;
constexpr uint32_t NEIGHBOUR_RECORD_TICKS = 60;
constexpr uint32_t UPDOWN_RECORD_TICKS = 120;
constexpr uint32_t UPDOWN_RECORD_PHASE = 3;
constexpr int64_t MS_PER_SECOND = 1000;

// The frame while none is attached: every operation does nothing.
class CNoPlayerFrame final : public CIntfPlayerFrame {
public:
    void SetMediaPath(const std::string&) override {}
    void PlayMedia() override {}
    void PauseMedia() override {}
    void StopMedia() override {}
    void CloseAllMedia() override {}
    void SeekMedia(int64_t) override {}
    // The getters report position 0 and an empty PositionAndDuration, so code working through
    // fn_rFrame sees no progress while no frame is attached.
    int64_t GetPositionMs() const override { return 0; }
    PositionAndDuration GetPositionAndDuration() const override { return {}; }
    void SetStatusText(const std::string&) override {}
    void ShowTemporaryMessage(const std::string&, int64_t) override {}
    void SetMediaTitle(const std::string&) override {}
};

// Negative values count as 0. For example, 2500 ms gives 2.
unsigned seconds(int64_t ms) {
    return static_cast<unsigned>(std::max<int64_t>(ms, 0) / MS_PER_SECOND);
}

// Joins with exactly one '/'. Example: "/m" or "/m/" with "a.mkv" gives "/m/a.mkv"; an empty
// folder gives "/a.mkv".
std::string filePath(const PlayableFileRecord& record) {
    if (!record.sFolder.empty() && record.sFolder.back() == '/')
        return record.sFolder + record.sName;
    return record.sFolder + "/" + record.sName;
}

// Only folder and name are compared, not the task key.
bool sameFile(const PlayableFileRecord& a, const PlayableFileRecord& b) {
    return a.sFolder == b.sFolder && a.sName == b.sName;
}
} // namespace

CIntfPlayerFrame& CEngineBridge::fn_rFrame() {
    // A shared do-nothing frame stands in, so callers never test m_pFrame themselves.
    static CNoPlayerFrame none;
    return m_pFrame ? *m_pFrame : none;
}

void CEngineBridge::AttachPlayer(CIntfPlayerFrame* frame) {
    m_pFrame = frame;
}

void CEngineBridge::DetachPlayer() {
    // Waiting is cleared and the media stopped while the frame is still attached, before the
    // pointer is dropped.
    m_bWaiting = false;
    fn_rFrame().StopMedia();
    m_pFrame = nullptr;
}

void CEngineBridge::fn_vSetLoopSettings(bool fileLoop, int32_t searchLoop) {
    m_cOptions.bFileLoop = fileLoop;
    m_cOptions.nSearchLoop = searchLoop;
}

void CEngineBridge::fn_vWriteRecord(const std::string& record) {
    // Usage records are dropped until the engines have started.
    if (m_bStarted)
        m_pEngines->WriteUsageRecord(record);
}

void CEngineBridge::fn_vSetPath(const std::string& path, const std::string& title) {
    m_sPath = path;
    m_rPanel.SetCaption(title);
    fn_rFrame().SetMediaPath(path);
}

void CEngineBridge::fn_vStopLiveChannel() {
    // Only a channel this bridge started is stopped, and the flag is cleared so a second call does
    // nothing.
    if (!m_bLiveChannel)
        return;
    m_pEngines->fn_vStopLiveChannel();
    m_bLiveChannel = false;
}

void CEngineBridge::fn_vForgetPlayedTask() {
    m_nCurrentTask.reset();
    m_bWaiting = false;
    m_vFiles.clear();
}

char CEngineBridge::fn_cNextSpinner() {
    const char c = SPINNER[m_nSpinner];
    // Wraps after 4 steps: '-', '\\', '|', '/', then '-' again.
    m_nSpinner = (m_nSpinner + 1) % SPINNER_STEPS;
    return c;
}

void CEngineBridge::fn_vSetStateText(std::string text) {
    // Longer texts are cut to BRIDGE_TEXT_MAX bytes.
    if (text.size() > BRIDGE_TEXT_MAX)
        text.resize(BRIDGE_TEXT_MAX);
    m_sStateText = std::move(text);
}

// ---- the frame's controls ----

void CEngineBridge::PlayPlayback() {
    switch (m_eMode) {
    case PlayMode::LocalFile:
        fn_rFrame().PlayMedia();
        break;
    case PlayMode::VideoOnDemand:
        // VOD play does not start the frame. It only sets waiting, and the tick starts playback
        // once the buffer allows. The record carries the current file's index in the list (0 when
        // not found) and the resume second.
        if (m_nCurrentTask) {
            m_bWaiting = true;
            const auto at = std::find_if(m_vFiles.begin(), m_vFiles.end(),
                                         [&](const auto& f) { return sameFile(f, m_cFile); });
            const unsigned index =
                at == m_vFiles.end() ? 0 : static_cast<unsigned>(at - m_vFiles.begin());
            fn_vWriteRecord(fn_sVodWantToPlayRecord(fn_tLocalUsageTime(),
                                                    m_vTasks[*m_nCurrentTask].cInfo.aInfoHash,
                                                    index, seconds(m_nResumeMs)));
        }
        break;
    case PlayMode::LiveChannel:
        m_bWaiting = true;
        fn_vWriteRecord(fn_sLiveWantToPlayRecord(fn_tLocalUsageTime(), m_aChannel.data()));
        break;
    }
}

void CEngineBridge::PausePlayback() {
    switch (m_eMode) {
    case PlayMode::LocalFile:
        fn_rFrame().PauseMedia();
        break;
    // Records position and duration clamped at zero. It keeps the frame position as the resume
    // point and clears waiting, so the tick does not start playback by itself.
    case PlayMode::VideoOnDemand: {
        const PositionAndDuration at = fn_rFrame().GetPositionAndDuration();
        fn_vWriteRecord(fn_sVodPauseRecord(
            fn_tLocalUsageTime(), static_cast<uint64_t>(std::max<int64_t>(at.nPositionMs, 0)),
            static_cast<uint64_t>(std::max<int64_t>(at.nDurationMs, 0))));
        m_bWaiting = false;
        m_nResumeMs = fn_rFrame().GetPositionMs();
        fn_rFrame().PauseMedia();
        break;
    }
    // Live channels cannot be paused; the request is ignored.
    case PlayMode::LiveChannel:
        break;
    }
}

void CEngineBridge::StopPlayback() {
    switch (m_eMode) {
    case PlayMode::LocalFile:
        fn_rFrame().StopMedia();
        break;
    case PlayMode::VideoOnDemand:
        fn_vWriteRecord(fn_sVodStopRecord(fn_tLocalUsageTime()));
        fn_rFrame().StopMedia();
        // Stopping forgets the resume point and clears the state text from both the bridge and the
        // frame's status.
        m_nResumeMs = 0;
        m_bWaiting = false;
        m_sStateText.clear();
        fn_rFrame().SetStatusText("");
        break;
    case PlayMode::LiveChannel:
        fn_vWriteRecord(fn_sLiveStopRecord(fn_tLocalUsageTime()));
        m_bWaiting = false;
        fn_rFrame().StopMedia();
        break;
    }
}

void CEngineBridge::SeekPlayback(int64_t ms) {
    switch (m_eMode) {
    case PlayMode::LocalFile:
        fn_rFrame().SeekMedia(ms);
        break;
    // A VOD seek does not move the frame here. It pauses, records the target and duration, stores
    // the target as the resume point, and sets waiting.
    case PlayMode::VideoOnDemand: {
        fn_rFrame().PauseMedia();
        const PositionAndDuration at = fn_rFrame().GetPositionAndDuration();
        fn_vWriteRecord(
            fn_sVodSeekRecord(fn_tLocalUsageTime(), static_cast<uint64_t>(std::max<int64_t>(ms, 0)),
                              static_cast<uint64_t>(std::max<int64_t>(at.nDurationMs, 0))));
        m_nResumeMs = ms;
        m_bWaiting = true;
        break;
    }
    case PlayMode::LiveChannel:
        break;
    }
}

// ---- local files ----

void CEngineBridge::PlayFile(const std::string& path) {
    // Everything open is closed and any live channel stopped before switching to local mode.
    fn_rFrame().CloseAllMedia();
    fn_vStopLiveChannel();
    m_eMode = PlayMode::LocalFile;
    m_bWaiting = false;
    fn_vSetPath(path, path);
    fn_rFrame().PlayMedia();
}

void CEngineBridge::OnPlaybackEnded() {
    fn_rFrame().StopMedia();
    // m_sPath is the file that just ended, used as the starting point for the next search.
    PlayNextLocalFile(m_sPath);
}

void CEngineBridge::PlayNextLocalFile(const std::string& path) {
    if (m_eMode != PlayMode::LocalFile)
        return;
    // File loop replays the same path. Otherwise the search-loop setting picks the next or a
    // random file, and any other value ends playback.
    if (m_cOptions.bFileLoop) {
        fn_rFrame().PlayMedia();
        return;
    }
    std::optional<std::string> next;
    if (m_cOptions.nSearchLoop == SEARCH_LOOP_NEXT)
        next = m_rPanel.FindLocalFile(path, LocalFileOrder::Next);
    else if (m_cOptions.nSearchLoop == SEARCH_LOOP_RANDOM)
        next = m_rPanel.FindLocalFile(path, LocalFileOrder::Random);
    if (!next)
        return;
    fn_vSetPath(*next, *next);
    fn_rFrame().PlayMedia();
}

// ---- video on demand ----

void CEngineBridge::PlayTask(size_t index) {
    // Ignored for an out-of-range index or before the engines have started; choosing the task
    // already playing does nothing.
    if (index >= m_vTasks.size() || !m_bStarted)
        return;
    if (m_eMode == PlayMode::VideoOnDemand && m_nCurrentTask == index)
        return;
    fn_rFrame().CloseAllMedia();
    fn_vStopLiveChannel();
    m_eMode = PlayMode::VideoOnDemand;
    m_nCurrentTask = index;
    BridgeTask& task = m_vTasks[index];
    if (task.eState == TaskState::DownloadStopped || task.eState == TaskState::PublishStopped) {
        BTVODTaskInfo info;
        // The info is replaced only when the start succeeds. The state moves to its running
        // counterpart either way.
        if (m_pEngines->fn_bStartTaskFromFile(task.sTorrentPath, info))
            task.cInfo = info;
        task.eState = task.eState == TaskState::DownloadStopped ? TaskState::Downloading
                                                                : TaskState::Publishing;
    }
    m_vFiles.clear();
    m_cFile = PlayableFileRecord{};
    // The store may not list the files yet. Then the path stays unchanged, and fn_vTickVod fills
    // the list on a later tick.
    if (m_pEngines->fn_bGetPlayableFiles(m_vFiles, task.cInfo.nTaskKey) && !m_vFiles.empty()) {
        m_cFile = m_vFiles.front();
        fn_vSetPath(filePath(m_cFile), m_cFile.sName);
    }
    m_bWaiting = true;
    m_nResumeMs = 0;
    // A new task always starts at file index 0, position 0.
    fn_vWriteRecord(fn_sVodWantToPlayRecord(fn_tLocalUsageTime(), task.cInfo.aInfoHash, 0, 0));
    m_rPanel.ShowPage(PanelPage::Player);
}

void CEngineBridge::PlayTaskFile(const PlayableFileRecord& record) {
    // Choosing the file already selected outside local mode does nothing.
    if (m_eMode != PlayMode::LocalFile && sameFile(record, m_cFile))
        return;
    const auto task = std::find_if(m_vTasks.begin(), m_vTasks.end(), [&](const BridgeTask& t) {
        return t.cInfo.nTaskKey == record.nTaskKey;
    });
    if (task == m_vTasks.end())
        return;
    const size_t index = static_cast<size_t>(task - m_vTasks.begin());
    // The file list is reloaded only when the task changes. A failed load leaves it empty, and the
    // record then uses file index 0.
    if (m_nCurrentTask != index) {
        m_vFiles.clear();
        (void)m_pEngines->fn_bGetPlayableFiles(m_vFiles, record.nTaskKey);
    }
    m_cFile = record;
    fn_rFrame().StopMedia();
    fn_vStopLiveChannel();
    m_eMode = PlayMode::VideoOnDemand;
    m_nCurrentTask = index;
    fn_vSetPath(filePath(m_cFile), m_cFile.sName);
    m_bWaiting = true;
    m_nResumeMs = 0;
    const auto at = std::find_if(m_vFiles.begin(), m_vFiles.end(),
                                 [&](const auto& f) { return sameFile(f, record); });
    const unsigned fileIndex =
        at == m_vFiles.end() ? 0 : static_cast<unsigned>(at - m_vFiles.begin());
    fn_vWriteRecord(
        fn_sVodWantToPlayRecord(fn_tLocalUsageTime(), task->cInfo.aInfoHash, fileIndex, 0));
    m_rPanel.ShowPage(PanelPage::Player);
}

PlayLinkResult CEngineBridge::PlayLink(const PlayLinkRequest& request) {
    // A live link always starts, whether or not the engines run.
    if (request.eKind == PROGRAM_KIND_LIVE) {
        PlayLiveChannel(request.aHash, request.sName);
        return PlayLinkResult::Started;
    }
    // A VOD link whose hash is already a task plays that task without fetching.
    if (const std::optional<size_t> listed = fn_nFindTask(request.aHash.data())) {
        PlayTask(*listed);
        return PlayLinkResult::Started;
    }
    if (!m_bStarted)
        return PlayLinkResult::Failed;
    auto fetch = std::make_unique<TorrentFetchRequest>();
    fetch->cLink = request;
    // The name is cut to FETCH_REQUEST_NAME_MAX bytes before it is copied into the program record.
    if (fetch->cLink.sName.size() > FETCH_REQUEST_NAME_MAX)
        fetch->cLink.sName.resize(FETCH_REQUEST_NAME_MAX);
    fetch->sTorrentPath = fn_sNewTorrentPath();
    m_rPanel.Notify("种子文件将从服务器下载");
    ProgramRecord record;
    fn_vSetProgramName(record, fetch->cLink.sName);
    std::copy(request.aHash.begin(), request.aHash.end(), record.aId);
    record.nKind = PROGRAM_KIND_VOD;
    CIntfBridgeEngines* engines = m_pEngines.get();
    CIntfBridgePanel* panel = &m_rPanel;
    // std::function needs a copyable callable. A unique_ptr cannot be copied, so ownership moves
    // into a shared_ptr that the lambda captures.
    std::shared_ptr<TorrentFetchRequest> owned(std::move(fetch));
    const bool launched = m_pWorkers->fn_bLaunch([engines, panel, record, owned]() mutable {
        // Whatever the fetch returned, the request goes back: a failed fetch left no
        // file, which the panel reports as a torrent that cannot be loaded.
        (void)engines->fn_bFetchProgramTorrent(record, owned->sTorrentPath,
                                               owned->cLink.sTorrentUrl);
        // The request is moved into a fresh unique_ptr and handed to the panel from the worker
        // thread.
        panel->PostFetchedTorrent(std::make_unique<TorrentFetchRequest>(std::move(*owned)));
    });
    // Failed only when no worker thread could start; a failing fetch still reports Started here.
    return launched ? PlayLinkResult::Started : PlayLinkResult::Failed;
}

void CEngineBridge::OnTorrentFetched(std::unique_ptr<TorrentFetchRequest> request) {
    // A null request is ignored.
    if (!request)
        return;
    std::string name = request->cLink.sName;
    if (name.size() > FETCHED_NAME_SHOWN_MAX)
        name.resize(FETCHED_NAME_SHOWN_MAX);
    // The finished-download notice comes before the torrent is checked, so a bad file gets this
    // notice followed by the format-error one.
    m_rPanel.Notify(fn_sFormat("\"%s\"\n的种子文件下载完毕，开始播放。", name.c_str()));
    if (AddFetchedTask(std::move(request)) == AddFetchedResult::NotATorrent) {
        m_rPanel.Notify("种子文件格式错误");
        return;
    }
    m_rPanel.ShowPage(PanelPage::Player);
    m_rPanel.RefreshProgramLists();
}

// ---- live channels ----

void CEngineBridge::PlayLiveChannel(const std::array<uint8_t, 20>& hash, const std::string& name) {
    // Choosing the channel that is already running does nothing.
    if (m_eMode == PlayMode::LiveChannel && m_bLiveChannel && hash == m_aChannel)
        return;
    fn_rFrame().CloseAllMedia();
    fn_vStopLiveChannel();
    m_eMode = PlayMode::LiveChannel;
    m_aChannel = hash;
    fn_vWriteRecord(fn_sLiveWantToPlayRecord(fn_tLocalUsageTime(), m_aChannel.data()));
    // Before the engines start, the mode, hash and path are still set, but no channel runs. OnTick
    // does nothing until then.
    if (m_bStarted) {
        LiveChannelSettings settings;
        settings.eRole = CHANNEL_ROLE_VIEWER;
        settings.eAnnounce = ANNOUNCE_AT_START;
        settings.sTrackerUrl = m_cOptions.sLiveTracker;
        // The channel id is the 20 raw hash bytes, not hex text.
        settings.sId.assign(reinterpret_cast<const char*>(hash.data()), hash.size());
        settings.sName = name;
        // Set before the start call, so fn_vStopLiveChannel also stops a channel whose start
        // reported failure.
        m_bLiveChannel = true;
        if (!m_pEngines->fn_bStartLiveChannel(settings))
            m_rPanel.Notify("直播频道启动失败");
    }
    fn_vSetPath(m_sStreamAddress, name);
    m_bWaiting = true;
}

// ---- the tick ----

void CEngineBridge::fn_vTickVod() {
    if (m_vFiles.empty()) {
        // The store lists a task's files once it has opened it.
        if (m_pEngines->fn_bGetPlayableFiles(m_vFiles, m_vTasks[*m_nCurrentTask].cInfo.nTaskKey) &&
            !m_vFiles.empty()) {
            m_cFile = m_vFiles.front();
            fn_vSetPath(filePath(m_cFile), m_cFile.sName);
        }
    }
    const int64_t position = fn_rFrame().GetPositionMs();
    // The resume point follows the frame's position on every tick.
    m_nResumeMs = position;
    int32_t nearPercent = 0;
    int32_t farPercent = 0;
    // The position is clamped into the int32 range. With no files, or when the status cannot be
    // read, both windows count as 0%.
    const bool readable =
        !m_vFiles.empty() &&
        m_pEngines->fn_bBufferStatus(
            m_cFile, static_cast<int32_t>(std::clamp<int64_t>(position, 0, INT32_MAX)), nearPercent,
            farPercent);
    if (!readable) {
        nearPercent = 0;
        farPercent = 0;
    }
    // An incomplete near window pauses the frame. The buffer record is written only on the change
    // into waiting, not on every tick.
    if (nearPercent < WINDOW_COMPLETE) {
        if (!m_bWaiting)
            fn_vWriteRecord(fn_sVodBufferRecord(fn_tLocalUsageTime()));
        fn_rFrame().PauseMedia();
        m_bWaiting = true;
    }
    if (!m_bWaiting)
        return;
    // Playback resumes only once the far window is complete. For example, near 100 and far 60 keep
    // waiting and show "缓冲:60%...|".
    if (farPercent >= WINDOW_COMPLETE) {
        fn_vSetStateText("播放");
        fn_rFrame().SeekMedia(m_nResumeMs);
        fn_vWriteRecord(fn_sVodPlayRecord(fn_tLocalUsageTime()));
        fn_rFrame().PlayMedia();
        m_bWaiting = false;
    } else if (readable) {
        fn_vSetStateText(fn_sFormat("缓冲:%d%%...%c", farPercent, fn_cNextSpinner()));
    } else {
        // Shown while the file list or buffer status is not available yet.
        fn_vSetStateText(fn_sFormat("获取媒体信息... %c", fn_cNextSpinner()));
    }
}

void CEngineBridge::fn_vTickLive() {
    // Once playback has started, the live fill is no longer checked.
    if (!m_bWaiting)
        return;
    const uint32_t fill = m_pEngines->fn_nLiveFillPercent();
    // A live window tops out at 99%, so that value already counts as full.
    if (fill >= LIVE_WINDOW_FULL) {
        m_sStateText.clear();
        fn_vWriteRecord(fn_sLivePlayRecord(fn_tLocalUsageTime()));
        fn_rFrame().PlayMedia();
        m_bWaiting = false;
    } else {
        fn_vSetStateText(fn_sFormat("获取媒体信息...(%u%%)", fill));
    }
}

void CEngineBridge::fn_vTickSpeed(uint32_t counter) {
    // Runs on counters 0, 5, 10 and so on. The rate is scaled by 0.001 for the text; for example,
    // 153600 shows as 153.60.
    if (counter % SPEED_TICKS != 0)
        return;
    RefreshStats();
    if (m_eMode == PlayMode::VideoOnDemand && m_nCurrentTask)
        m_sSpeedText = fn_sFormat("下载速度%.2fKB/s",
                                  double(m_vTasks[*m_nCurrentTask].cStats.fDownRate) * 0.001);
    else
        m_sSpeedText.clear();
}

void CEngineBridge::fn_vTickRecords(uint32_t counter) {
    if (counter % NEIGHBOUR_RECORD_TICKS == 0) {
        std::vector<UsageNeighbourCount> counts;
        // Only tasks that are downloading or publishing are counted; stopped tasks are left out.
        for (const BridgeTask& task : m_vTasks) {
            if (task.eState != TaskState::Downloading && task.eState != TaskState::Publishing)
                continue;
            UsageNeighbourCount count;
            std::copy(task.cInfo.aInfoHash, task.cInfo.aInfoHash + 20, count.aHash);
            count.nPeers = static_cast<unsigned>(task.cStats.mNeighbours.size());
            counts.push_back(count);
        }
        std::string record;
        // The record is written only when the builder reports success.
        if (fn_bVodNeighbourCountRecord(fn_tLocalUsageTime(), counts, record))
            fn_vWriteRecord(record);
    }
    // Tasks missing from the traffic maps report 0 bytes. The doubles are converted to whole
    // numbers.
    if (counter % UPDOWN_RECORD_TICKS == UPDOWN_RECORD_PHASE) {
        std::map<int32_t, double> up;
        std::map<int32_t, double> down;
        m_pEngines->fn_vTakeTraffic(up, down);
        std::vector<UsageTraffic> traffic;
        for (const BridgeTask& task : m_vTasks) {
            if (task.eState != TaskState::Downloading && task.eState != TaskState::Publishing)
                continue;
            UsageTraffic line;
            std::copy(task.cInfo.aInfoHash, task.cInfo.aInfoHash + 20, line.aHash);
            const auto sent = up.find(task.cInfo.nTaskKey);
            const auto received = down.find(task.cInfo.nTaskKey);
            line.nUploaded = sent == up.end() ? 0 : static_cast<uint64_t>(sent->second);
            line.nDownloaded = received == down.end() ? 0 : static_cast<uint64_t>(received->second);
            traffic.push_back(line);
        }
        std::string record;
        if (fn_bVodUpdownCountRecord(fn_tLocalUsageTime(), traffic, record))
            fn_vWriteRecord(record);
    }
}

void CEngineBridge::fn_vShowStatus() {
    // With no state text the speed is hidden too; otherwise the two are joined by two spaces.
    fn_rFrame().SetStatusText(m_sStateText.empty() ? std::string()
                                                   : m_sStateText + "  " + m_sSpeedText);
}

void CEngineBridge::OnTick(uint32_t counter) {
    // Nothing runs before the engines start, including the speed and record work.
    if (!m_bStarted)
        return;
    // The VOD tick runs only with a current task, since it reads m_vTasks at *m_nCurrentTask.
    if (m_eMode == PlayMode::VideoOnDemand && m_nCurrentTask)
        fn_vTickVod();
    else if (m_eMode == PlayMode::LiveChannel)
        fn_vTickLive();
    fn_vTickSpeed(counter);
    fn_vTickRecords(counter);
    fn_vShowStatus();
}
