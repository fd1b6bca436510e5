// The client side's engine controller, one per process, owned by the main panel
// (the desktop window or larkspur-node's headless panel). Three sides, each in its
// own file: engine start and stop (EngineBridgeStartStop.cpp), playback control
// (EngineBridgePlayback.cpp) and the task table (EngineBridgeTaskTable.cpp).
// Everything runs on the user-interface thread except the torrent-fetch worker,
// which only hands its request to the panel.
#pragma once

#include "BridgeTypes.h"
#include "CIntfBridgeEngines.h"
#include "CIntfBridgePanel.h"
#include "CIntfPlayerBridge.h"
#include "CIntfPlayerFrame.h"
#include "PlayLinkRequest.h"
#include "TorrentFetchRequest.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CTorrentFetchWorkers;

// What engine start needs besides the module variables.
struct BridgeOptions {
    // The data folder (task_torrent/, movie/, log/), ending with '/'.
    std::string sDataFolder;
    // Module-variable writes made at start, in order: the settings as module
    // variables, then any override (larkspur-node's --set).
    std::vector<std::pair<std::string, std::string>> vModuleVars;
    // "LFSPath"; empty: the data folder's "movie/".
    std::string sMediaFolder;
    std::string sLiveTracker; // "LiveTracker"
    bool bFileLoop = false;   // "FileLoop"
    int32_t nSearchLoop = 0;  // "SearchLoop"
    // The program client's connections and the HTTP fetcher.
    bool bProgramConnections = true;
    std::string sTextAdUrl; // empty: no text advertisement
};

// One row of the task table.
struct BridgeTask {
    BTVODTaskInfo cInfo;
    std::string sTorrentPath; // always under the data folder's task_torrent/
    BTVODTaskStats cStats;    // peer map, completion, speeds (bytes per second)
    TaskState eState = TaskState::Downloading;
};

inline constexpr size_t BRIDGE_TEXT_MAX = 99;
inline constexpr size_t DATA_FOLDER_MAX = 999;
inline constexpr uint32_t TICK_COUNTER_MODULO = 1000000;

class CEngineBridge : public CIntfPlayerBridge {
public:
    // With the real engines.
    explicit CEngineBridge(CIntfBridgePanel& panel);
    // With the given engines (tests, or a node that wants its own).
    CEngineBridge(CIntfBridgePanel& panel, std::unique_ptr<CIntfBridgeEngines> engines);
    // Engine stop: the playback (its stop record is queued), one bounded contact
    // with the program server reported to the panel, the live channel, then every
    // engine in the reverse start order.
    ~CEngineBridge() override;
    CEngineBridge(const CEngineBridge&) = delete;
    CEngineBridge& operator=(const CEngineBridge&) = delete;

    // ---- start and stop ----
    // Starts every engine in the fixed order and restores the tasks of
    // task_torrent/. Called once; after a failure no engine is called again.
    [[nodiscard]] EngineStartResult StartEngines(const BridgeOptions& options);
    [[nodiscard]] bool fn_bEnginesStarted() const { return m_bStarted; }
    // The steps of the last start, in the order they ran.
    [[nodiscard]] const std::vector<std::string>& fn_vStartLog() const { return m_vStartLog; }
    [[nodiscard]] uint16_t fn_usListenPort() const { return m_usListenPort; }
    // "http://127.0.0.1:" and the listen port.
    [[nodiscard]] const std::string& fn_sLocalStreamAddress() const { return m_sStreamAddress; }
    [[nodiscard]] const std::string& fn_sDataFolder() const { return m_cOptions.sDataFolder; }
    // Copies of the program client's on-demand categories and live channel
    // groups; empty while the engines do not run.
    void GetProgramLists(std::vector<ProgramCategory>& vod,
                         std::vector<ProgramCategory>& live) const;
    // The settings page changed "FileLoop" or "SearchLoop".
    void fn_vSetLoopSettings(bool fileLoop, int32_t searchLoop);

    // ---- playback (the player frame's side) ----
    void AttachPlayer(CIntfPlayerFrame* frame) override;
    void DetachPlayer() override;
    void PlayPlayback() override;
    void PausePlayback() override;
    void StopPlayback() override;
    void SeekPlayback(int64_t ms) override;
    void PlayNextLocalFile(const std::string& path) override;
    void PlayFile(const std::string& path) override;
    // The medium ended: stop it and continue by the loop settings.
    void OnPlaybackEnded();

    // ---- playback (the pages' side) ----
    void PlayTask(size_t index);
    // Another playable file of the current task (from the current torrent's list).
    void PlayTaskFile(const PlayableFileRecord& record);
    [[nodiscard]] PlayLinkResult PlayLink(const PlayLinkRequest& request);
    void PlayLiveChannel(const std::array<uint8_t, 20>& hash, const std::string& name);
    // Once a second, with the panel's counter (1 .. TICK_COUNTER_MODULO - 1, 0).
    void OnTick(uint32_t counter);

    [[nodiscard]] PlayMode fn_eMode() const { return m_eMode; }
    [[nodiscard]] std::optional<size_t> fn_nCurrentTask() const { return m_nCurrentTask; }
    [[nodiscard]] const std::vector<PlayableFileRecord>& fn_vPlayableFiles() const {
        return m_vFiles;
    }
    [[nodiscard]] const PlayableFileRecord& fn_rCurrentFile() const { return m_cFile; }
    [[nodiscard]] bool fn_bWaiting() const { return m_bWaiting; }
    [[nodiscard]] int64_t fn_nResumePositionMs() const { return m_nResumeMs; }
    [[nodiscard]] const std::string& fn_sStateText() const { return m_sStateText; }
    [[nodiscard]] const std::string& fn_sSpeedText() const { return m_sSpeedText; }

    // ---- opening a command line or link ----
    // A saved command line of this launch or of a second one.
    void OpenCommandLine(std::string_view saved);
    // A torrent fetch ended (the panel's hand-back from the worker).
    void OnTorrentFetched(std::unique_ptr<TorrentFetchRequest> request);

    // ---- the task table ----
    [[nodiscard]] OpenTorrentResult OpenTorrentFile(const std::string& path);
    [[nodiscard]] AddFetchedResult AddFetchedTask(std::unique_ptr<TorrentFetchRequest> request);
    [[nodiscard]] PublishResult PublishMediaFile(const std::string& mediaPath,
                                                 const std::string& name);
    void StartDownload(size_t n);
    void StopDownload(size_t n);
    void StartPublish(size_t n);
    void StopPublish(size_t n);
    void DeleteTask(size_t n, bool deleteFiles);
    void DeleteAllDownloads(bool deleteFiles);
    void DeleteAllPublishing(bool deleteFiles);
    void DeleteAll(bool deleteFiles);
    void RefreshStats();

    [[nodiscard]] size_t fn_nTaskCount() const { return m_vTasks.size(); }
    [[nodiscard]] const BridgeTask& fn_rTask(size_t n) const { return m_vTasks.at(n); }
    [[nodiscard]] std::optional<size_t> fn_nFindTask(const uint8_t hash[20]) const;
    // Task numbers of downloads and of publications, in order of arrival.
    [[nodiscard]] const std::vector<size_t>& fn_vDownloads() const { return m_vDownloads; }
    [[nodiscard]] const std::vector<size_t>& fn_vPublications() const { return m_vPublications; }

private:
    // start and stop
    [[nodiscard]] bool fn_bCheckDataFolder();
    void fn_vWriteModuleVars();
    void fn_vRestoreTasks();
    void fn_vStopEngines();

    // playback
    CIntfPlayerFrame& fn_rFrame();
    void fn_vSetPath(const std::string& path, const std::string& title);
    void fn_vStopLiveChannel();
    void fn_vWriteRecord(const std::string& record);
    void fn_vTickVod();
    void fn_vTickLive();
    void fn_vTickSpeed(uint32_t counter);
    void fn_vTickRecords(uint32_t counter);
    void fn_vSetStateText(std::string text);
    void fn_vShowStatus();
    [[nodiscard]] char fn_cNextSpinner();
    void fn_vForgetPlayedTask();

    // task table
    [[nodiscard]] std::string fn_sNewTorrentPath();
    void fn_vAppendTask(const BTVODTaskInfo& info, const std::string& torrentPath, TaskState state,
                        float progress);
    void fn_vRemoveTask(size_t n);
    void fn_vRestartTask(size_t n, TaskState stopped, TaskState running);
    void fn_vHaltTask(size_t n, TaskState running, TaskState stopped);
    void fn_vDeleteKind(const std::vector<size_t>& kind, const std::vector<size_t>& other,
                        bool deleteFiles);

    CIntfBridgePanel& m_rPanel;
    std::unique_ptr<CIntfBridgeEngines> m_pEngines;
    CIntfPlayerFrame* m_pFrame = nullptr;
    BridgeOptions m_cOptions;
    bool m_bStarted = false;
    std::vector<std::string> m_vStartLog;
    uint16_t m_usListenPort = 0;
    std::string m_sStreamAddress;

    PlayMode m_eMode = PlayMode::LocalFile;
    std::optional<size_t> m_nCurrentTask;
    std::vector<PlayableFileRecord> m_vFiles;
    PlayableFileRecord m_cFile;
    std::string m_sPath;
    bool m_bWaiting = false;
    int64_t m_nResumeMs = 0;
    std::array<uint8_t, 20> m_aChannel{};
    bool m_bLiveChannel = false;
    std::string m_sStateText;
    std::string m_sSpeedText;
    size_t m_nSpinner = 0;

    std::vector<BridgeTask> m_vTasks;
    std::map<std::array<uint8_t, 20>, size_t> m_mHashes;
    std::vector<size_t> m_vDownloads;
    std::vector<size_t> m_vPublications;
    unsigned m_nPathCounter = 0;
    std::unique_ptr<CTorrentFetchWorkers> m_pWorkers;
};
