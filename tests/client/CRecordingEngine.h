// An engine side for the panel's tests: playback through the local-file bridge and
// every call recorded.
#pragma once

#include "CFakeChannelSource.h"
#include "CFakeTaskTable.h"
#include "CIntfClientEngine.h"
#include "CLocalPlaybackBridge.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Records each path before passing it to CLocalPlaybackBridge::PlayFile, so playback keeps the
// base bridge's behaviour while the test can read what was played.
class CRecordingPlaybackBridge : public CLocalPlaybackBridge {
public:
    void PlayFile(const std::string& path) override {
        vPlayedFiles.push_back(path);
        CLocalPlaybackBridge::PlayFile(path);
    }
    std::vector<std::string> vPlayedFiles;
};

// Each interface call is stored in a public member in call order. The task table and channel
// source are the fakes, handed out by reference, so a test sets their answers through cTasks and
// cChannels.
class CRecordingEngine : public CIntfClientEngine {
public:
    [[nodiscard]] CIntfPlayerBridge& fn_rPlayerBridge() override { return cBridge; }
    void OpenCommandLine(std::string_view saved) override { vCommandLines.emplace_back(saved); }
    // The vector takes ownership, so each fetched request lives as long as this engine.
    void OnTorrentFetched(std::unique_ptr<TorrentFetchRequest> request) override {
        vFetched.push_back(std::move(request));
    }
    void SetLoopSettings(bool fileLoop, int32_t searchLoop) override {
        vLoopSettings.emplace_back(fileLoop, searchLoop);
    }
    void OnTick(uint32_t counter) override { vTicks.push_back(counter); }
    [[nodiscard]] CIntfTaskTable& fn_rTaskTable() override { return cTasks; }
    [[nodiscard]] CIntfChannelSource& fn_rChannelSource() override { return cChannels; }
    // Forgets the recorded calls (the bridge stays attached).
    void fn_vForget() {
        cBridge.vPlayedFiles.clear();
        vCommandLines.clear();
        vTicks.clear();
    }

    CRecordingPlaybackBridge cBridge;
    std::vector<std::string> vCommandLines;
    std::vector<uint32_t> vTicks;
    // Each pair holds (fileLoop, searchLoop) from one SetLoopSettings call.
    std::vector<std::pair<bool, int32_t>> vLoopSettings;
    std::vector<std::unique_ptr<TorrentFetchRequest>> vFetched;
    CFakeTaskTable cTasks;
    CFakeChannelSource cChannels;
};
