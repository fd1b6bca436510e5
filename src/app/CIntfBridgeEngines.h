// The engines as the bridge uses them: tracker loader, video-on-demand engine,
// local store, program client and live mediator behind one seam. CBridgeEngines
// is the real set, started and stopped in the engine-start order; tests give the
// bridge a fake with chosen store values.
#pragma once

#include "BTVODStoreRecords.h"
#include "BTVODTaskInfo.h"
#include "BTVODTaskStats.h"
#include "FinalContact.h"
#include "LiveChannel.h"
#include "ProgramPage.h"
#include "ProgramRecord.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// What the engines need at start, read from the module variables by the bridge.
struct EngineStartConfig {
    std::string sDataFolder;  // ends with '/'
    std::string sMediaFolder; // "LFSPath", ends with '/'
    std::string sLocalIP;     // empty: the host's own address
    uint16_t usListenPort = 0;
    // The program client's own connections and the HTTP fetcher; a node that only
    // serves a torrent file may leave them off.
    bool bProgramConnections = true;
    // The text advertisement's URL; empty: none is registered.
    std::string sTextAdUrl;
    // Receives each fetched advertisement text, on the fetcher's thread.
    std::function<void(const std::string& text)> fnTextAd;
};

class CIntfBridgeEngines {
public:
    virtual ~CIntfBridgeEngines() = default;

    // Every engine in the engine-start order, each step named in `log` as it
    // runs; false with a one-line reason.
    [[nodiscard]] virtual bool fn_bStart(const EngineStartConfig& config,
                                         std::vector<std::string>& log, std::string& error) = 0;
    // Everything in the reverse order; safe after a failed or partial start.
    virtual void fn_vStop() = 0;

    [[nodiscard]] virtual bool fn_bLoadTaskInfo(const std::string& torrentPath,
                                                BTVODTaskInfo& info) = 0;
    [[nodiscard]] virtual bool fn_bStartTask(const BTVODTaskInfo& info,
                                             const std::string& torrentPath) = 0;
    [[nodiscard]] virtual bool fn_bStartTaskFromFile(const std::string& torrentPath,
                                                     BTVODTaskInfo& info) = 0;
    [[nodiscard]] virtual bool fn_bPublishTask(const std::string& mediaPath,
                                               const std::string& name,
                                               const std::string& torrentPath,
                                               BTVODTaskInfo& info) = 0;
    virtual void fn_vStopTask(const BTVODTaskInfo& info) = 0;
    virtual void fn_vDeleteTask(const BTVODTaskInfo& info, bool deleteFiles) = 0;
    virtual void fn_vGetTaskStats(std::map<int32_t, BTVODTaskStats>& stats) = 0;
    virtual void fn_vTakeTraffic(std::map<int32_t, double>& uploaded,
                                 std::map<int32_t, double>& downloaded) = 0;
    // Called on the torrent-fetch worker's thread.
    [[nodiscard]] virtual bool fn_bFetchProgramTorrent(const ProgramRecord& record,
                                                       const std::string& destination,
                                                       const std::string& url) = 0;

    [[nodiscard]] virtual float fn_fProgress(int32_t taskKey) = 0;
    [[nodiscard]] virtual bool fn_bGetPlayableFiles(std::vector<PlayableFileRecord>& files,
                                                    int32_t taskKey) = 0;
    [[nodiscard]] virtual bool fn_bBufferStatus(const PlayableFileRecord& record,
                                                int32_t positionMs, int32_t& nearPercent,
                                                int32_t& farPercent) = 0;

    virtual void WriteUsageRecord(const std::string& text) = 0;
    // Before the stop: what the program client still queues gets one contact
    // with the program server within `limit`; NotContacting when its server
    // connections do not run.
    [[nodiscard]] virtual FinalContact fn_eFinalContact(std::chrono::milliseconds limit) = 0;
    // Copies of the program client's on-demand categories and live channel
    // groups; empty before start.
    virtual void GetProgramLists(std::vector<ProgramCategory>& vod,
                                 std::vector<ProgramCategory>& live) = 0;

    // The mediator's channel start with a channel made from `settings`.
    [[nodiscard]] virtual bool fn_bStartLiveChannel(const LiveChannelSettings& settings) = 0;
    // Only while a channel is held: the mediator stops and the channel goes.
    virtual void fn_vStopLiveChannel() = 0;
    // The live packet window's fill percentage; 0 without a channel.
    [[nodiscard]] virtual uint32_t fn_nLiveFillPercent() = 0;
};
