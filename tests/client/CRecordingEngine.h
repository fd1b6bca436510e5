// An engine side for the panel's tests: playback through the local-file bridge,
// every call recorded, link and torrent answers set by the test.
#pragma once

#include "CFakeChannelSource.h"
#include "CFakeTaskTable.h"
#include "CIntfClientEngine.h"
#include "CLocalPlaybackBridge.h"

#include <string>
#include <vector>

class CRecordingPlaybackBridge : public CLocalPlaybackBridge {
public:
    void PlayFile(const std::string& path) override {
        vPlayedFiles.push_back(path);
        CLocalPlaybackBridge::PlayFile(path);
    }
    std::vector<std::string> vPlayedFiles;
};

class CRecordingEngine : public CIntfClientEngine {
public:
    [[nodiscard]] CIntfPlayerBridge& fn_rPlayerBridge() override { return cBridge; }
    [[nodiscard]] PlayLinkResult PlayLink(const PlayLinkRequest& request) override {
        vLinks.push_back(request);
        return eLinkAnswer;
    }
    [[nodiscard]] OpenTorrentResult OpenTorrentFile(const std::string& path) override {
        vTorrents.push_back(path);
        return eTorrentAnswer;
    }
    void OnTorrentFetched(std::unique_ptr<TorrentFetchRequest> request) override {
        vFetched.push_back(std::move(request));
    }
    void OnTick(uint32_t counter) override { vTicks.push_back(counter); }
    [[nodiscard]] CIntfTaskTable& fn_rTaskTable() override { return cTasks; }
    [[nodiscard]] CIntfChannelSource& fn_rChannelSource() override { return cChannels; }
    // Forgets the recorded calls (the bridge stays attached).
    void fn_vForget() {
        cBridge.vPlayedFiles.clear();
        vLinks.clear();
        vTorrents.clear();
        vTicks.clear();
    }

    CRecordingPlaybackBridge cBridge;
    std::vector<PlayLinkRequest> vLinks;
    std::vector<std::string> vTorrents;
    std::vector<uint32_t> vTicks;
    std::vector<std::unique_ptr<TorrentFetchRequest>> vFetched;
    CFakeTaskTable cTasks;
    CFakeChannelSource cChannels;
    PlayLinkResult eLinkAnswer = PlayLinkResult::Started;
    OpenTorrentResult eTorrentAnswer = OpenTorrentResult::Added;
};
