// The real engines of the process behind the bridge's seam: packet buffers,
// tracker engine, local store, program client, video-on-demand engine, shared
// listener, live mediator and HTTP fetcher, started in that order and taken down
// in the reverse order.
#pragma once

#include "CIntfBridgeEngines.h"

#include <memory>

// Declared only, to keep the engine headers out; because unique_ptr needs complete types where it
// is destroyed, the constructor and destructor are defined in the .cpp.
class CBTVODLFS;
class CBTVODProtocol;
class CHttpDownloader;
class CListener;
class CProgClientProtocol;
class CTrackerProtocol;
class DiveMediator;
class LiveChannel;

// Final implementation of the bridge's engine seam; it owns each engine through one unique_ptr.
class CBridgeEngines final : public CIntfBridgeEngines {
public:
    CBridgeEngines();
    ~CBridgeEngines() override;
    // Not copyable: some engines hold raw pointers to others owned here, which must be owned once.
    CBridgeEngines(const CBridgeEngines&) = delete;
    CBridgeEngines& operator=(const CBridgeEngines&) = delete;

    // Returns false at the first failed stage, with error naming it and log ending with its name;
    // engines built so far stay until fn_vStop or destruction.
    [[nodiscard]] bool fn_bStart(const EngineStartConfig& config, std::vector<std::string>& log,
                                 std::string& error) override;
    // Takes down whatever a start reached, mediator and live channel first, the log writer last.
    void fn_vStop() override;

    [[nodiscard]] bool fn_bLoadTaskInfo(const std::string& torrentPath,
                                        BTVODTaskInfo& info) override;
    [[nodiscard]] bool fn_bStartTask(const BTVODTaskInfo& info,
                                     const std::string& torrentPath) override;
    [[nodiscard]] bool fn_bStartTaskFromFile(const std::string& torrentPath,
                                             BTVODTaskInfo& info) override;
    [[nodiscard]] bool fn_bPublishTask(const std::string& mediaPath, const std::string& name,
                                       const std::string& torrentPath,
                                       BTVODTaskInfo& info) override;
    void fn_vStopTask(const BTVODTaskInfo& info) override;
    void fn_vDeleteTask(const BTVODTaskInfo& info, bool deleteFiles) override;
    void fn_vGetTaskStats(std::map<int32_t, BTVODTaskStats>& stats) override;
    void fn_vTakeTraffic(std::map<int32_t, double>& uploaded,
                         std::map<int32_t, double>& downloaded) override;
    [[nodiscard]] bool fn_bFetchProgramTorrent(const ProgramRecord& record,
                                               const std::string& destination,
                                               const std::string& url) override;
    [[nodiscard]] float fn_fProgress(int32_t taskKey) override;
    [[nodiscard]] bool fn_bGetPlayableFiles(std::vector<PlayableFileRecord>& files,
                                            int32_t taskKey) override;
    [[nodiscard]] bool fn_bBufferStatus(const PlayableFileRecord& record, int32_t positionMs,
                                        int32_t& nearPercent, int32_t& farPercent) override;
    void WriteUsageRecord(const std::string& text) override;
    [[nodiscard]] FinalContact fn_eFinalContact(std::chrono::milliseconds limit) override;
    void GetProgramLists(std::vector<ProgramCategory>& vod,
                         std::vector<ProgramCategory>& live) override;
    [[nodiscard]] bool fn_bStartLiveChannel(const LiveChannelSettings& settings) override;
    void fn_vStopLiveChannel() override;
    [[nodiscard]] uint32_t fn_nLiveFillPercent() override;

    // For larkspur-node's status lines; null before start.
    [[nodiscard]] CBTVODProtocol* fn_pVod() const { return m_pVod.get(); }
    [[nodiscard]] CTrackerProtocol* fn_pTracker() const { return m_pTracker.get(); }
    [[nodiscard]] DiveMediator* fn_pMediator() const { return m_pMediator.get(); }
    // Null unless fn_bStartLiveChannel built a channel that has not been stopped since.
    [[nodiscard]] LiveChannel* fn_pChannel() const { return m_pChannel.get(); }
    [[nodiscard]] uint16_t fn_usListenPort() const;

private:
    // Stops the live channel, then dismantles and destroys the mediator; nothing happens without
    // one.
    void fn_vTakeDownMediator();

    // Set once the packet buffers exist, so fn_vStop deletes them.
    bool m_bBuffers = false;
    std::unique_ptr<CTrackerProtocol> m_pTracker;
    // True only after the tracker started; decides whether fn_vDeleteTracker runs.
    bool m_bTrackerStarted = false;
    std::unique_ptr<CBTVODLFS> m_pStore;
    std::unique_ptr<CProgClientProtocol> m_pPrograms;
    // Exists from the video-on-demand stage on, but is started only with program connections.
    std::unique_ptr<CHttpDownloader> m_pFetcher;
    std::unique_ptr<CBTVODProtocol> m_pVod;
    std::unique_ptr<CListener> m_pListener;
    std::unique_ptr<DiveMediator> m_pMediator;
    // At most one; built on the mediator and replaced by each fn_bStartLiveChannel.
    std::unique_ptr<LiveChannel> m_pChannel;
    // Each is set only after its start succeeded; fn_vStop makes the matching stop call only when
    // set, then clears it.
    bool m_bListening = false;
    bool m_bProgramConnections = false;
    bool m_bFetcherStarted = false;
};
