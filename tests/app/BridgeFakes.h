// Test stand-ins around CEngineBridge: a frame that records what it is told and
// whose position follows seeks, a panel that records, and engines whose store
// values the test chooses. A fake "torrent" is a file holding 40 hex digits.
#pragma once

#include "CEngineBridge.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class CRecordingFrame : public CIntfPlayerFrame {
public:
    void SetMediaPath(const std::string& path) override { vCalls.push_back("path " + path); }
    void PlayMedia() override { vCalls.emplace_back("play"); }
    void PauseMedia() override { vCalls.emplace_back("pause"); }
    void StopMedia() override { vCalls.emplace_back("stop"); }
    void CloseAllMedia() override { vCalls.emplace_back("close"); }
    void SeekMedia(int64_t ms) override {
        vCalls.push_back("seek " + std::to_string(ms));
        nPositionMs = ms;
    }
    int64_t GetPositionMs() const override { return nPositionMs; }
    PositionAndDuration GetPositionAndDuration() const override {
        return {nPositionMs, nDurationMs};
    }
    void SetStatusText(const std::string& text) override { sStatus = text; }
    void ShowTemporaryMessage(const std::string&, int64_t) override {}
    void SetMediaTitle(const std::string&) override {}

    std::vector<std::string> vCalls;
    int64_t nPositionMs = 0;
    int64_t nDurationMs = 600000;
    std::string sStatus;
};

class CRecordingPanel : public CIntfBridgePanel {
public:
    void SetCaption(const std::string& title) override { sCaption = title; }
    void ShowPage(PanelPage page) override { vPages.push_back(page); }
    void Notify(const std::string& text) override { vNotices.push_back(text); }
    void RefreshTaskLists() override { ++nTaskRefreshes; }
    void RefreshProgramLists() override { ++nProgramRefreshes; }
    void PostFetchedTorrent(std::unique_ptr<TorrentFetchRequest> request) override;
    std::optional<std::string> FindLocalFile(const std::string& path,
                                             LocalFileOrder order) override;
    void ReportFinalContact(FinalContact result) override { vFinalContacts.push_back(result); }
    // The requests posted so far (taken out).
    std::vector<std::unique_ptr<TorrentFetchRequest>> fn_vTakePosted();

    std::string sCaption;
    std::vector<PanelPage> vPages;
    std::vector<std::string> vNotices;
    int nTaskRefreshes = 0;
    int nProgramRefreshes = 0;
    std::vector<FinalContact> vFinalContacts;
    // What FindLocalFile answers, by order; asked: the orders asked, in turn.
    std::map<LocalFileOrder, std::string> mLocalFiles;
    std::vector<LocalFileOrder> vAsked;

private:
    std::mutex m_mx;
    std::vector<std::unique_ptr<TorrentFetchRequest>> m_vPosted;
};

class CFakeEngines : public CIntfBridgeEngines {
public:
    CFakeEngines() = default;
    ~CFakeEngines() override;
    CFakeEngines(const CFakeEngines&) = delete;
    CFakeEngines& operator=(const CFakeEngines&) = delete;

    bool fn_bStart(const EngineStartConfig& config, std::vector<std::string>& log,
                   std::string& error) override;
    void fn_vStop() override { vCalls.emplace_back("stop engines"); }
    bool fn_bLoadTaskInfo(const std::string& torrentPath, BTVODTaskInfo& info) override;
    bool fn_bStartTask(const BTVODTaskInfo& info, const std::string& torrentPath) override;
    bool fn_bStartTaskFromFile(const std::string& torrentPath, BTVODTaskInfo& info) override;
    bool fn_bPublishTask(const std::string& mediaPath, const std::string& name,
                         const std::string& torrentPath, BTVODTaskInfo& info) override;
    void fn_vStopTask(const BTVODTaskInfo& info) override;
    void fn_vDeleteTask(const BTVODTaskInfo& info, bool deleteFiles) override;
    void fn_vGetTaskStats(std::map<int32_t, BTVODTaskStats>& stats) override { stats = mStats; }
    void fn_vTakeTraffic(std::map<int32_t, double>& up, std::map<int32_t, double>& down) override {
        up = mUp;
        down = mDown;
    }
    bool fn_bFetchProgramTorrent(const ProgramRecord& record, const std::string& destination,
                                 const std::string& url) override;
    float fn_fProgress(int32_t taskKey) override;
    bool fn_bGetPlayableFiles(std::vector<PlayableFileRecord>& files, int32_t taskKey) override;
    bool fn_bBufferStatus(const PlayableFileRecord& record, int32_t positionMs,
                          int32_t& nearPercent, int32_t& farPercent) override;
    void WriteUsageRecord(const std::string& text) override { vRecords.push_back(text); }
    // Names the record written last ("final contact after vod_stop").
    FinalContact fn_eFinalContact(std::chrono::milliseconds limit) override;
    void GetProgramLists(std::vector<ProgramCategory>& vod,
                         std::vector<ProgramCategory>& live) override {
        vod = vVod;
        live = vLive;
    }
    bool fn_bStartLiveChannel(const LiveChannelSettings& settings) override;
    void fn_vStopLiveChannel() override { vCalls.emplace_back("stop channel"); }
    uint32_t fn_nLiveFillPercent() override { return nFill; }

    // The element name of each record written ("vod_play" for "<vod_play>\n...").
    std::vector<std::string> fn_vRecordNames() const;

    EngineStartConfig cConfig;
    bool bStartFails = false;
    std::vector<std::string> vCalls;
    std::vector<std::string> vRecords;
    // Progress by the first hex digit pair of the hash ("aa..." -> 100).
    std::map<std::string, float> mProgress;
    std::map<int32_t, std::string> mKeyHashes; // task key -> 40 hex digits
    // Playable files: every task has two, "a.rmvb" and "b.rm".
    bool bReadable = true;
    int32_t nNear = 0;
    int32_t nFar = 0;
    std::vector<int32_t> vAskedPositions;
    std::map<int32_t, BTVODTaskStats> mStats;
    std::map<int32_t, double> mUp;
    std::map<int32_t, double> mDown;
    // What a fetch writes (empty: the fetch fails and writes nothing).
    std::string sFetchedTorrent;
    std::string sFetchedUrl;
    LiveChannelSettings cLive;
    uint32_t nFill = 0;
    // What the last contact answers and the limit it was given.
    FinalContact eFinalContact = FinalContact::Delivered;
    std::chrono::milliseconds cContactLimit{0};
    std::vector<ProgramCategory> vVod;
    std::vector<ProgramCategory> vLive;
    // Where the calls and record names are left when the bridge destroys the
    // fake; null: nowhere.
    struct Trail {
        std::vector<std::string> vCalls;
        std::vector<std::string> vRecordNames;
        std::chrono::milliseconds cContactLimit{0};
    };
    Trail* pTrail = nullptr;

private:
    int32_t m_nNextKey = 0;
};

// Writes a fake torrent of the hash "<pair> repeated 20 times" into `folder`.
std::string fn_sWriteFakeTorrent(const std::string& path, const std::string& pair);
std::string fn_sFakeHash(const std::string& pair);
