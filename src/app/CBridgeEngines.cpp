/*
 * Builds, wires and dismantles the process's engines. fn_bStart adds a stage name to log before
 * each stage and, on failure, returns false with error set, leaving what it built to fn_vStop,
 * which the destructor also calls. Flags record which stages started, so fn_vStop issues only the
 * stop and delete calls that are due, from any point a start reached. The other methods forward to
 * one engine and return false, zero or nothing when it is absent. A live channel hangs off the
 * mediator and is taken down before it.
 */
#include "CBridgeEngines.h"

#include "CBTVODLFS.h"
#include "CBTVODProtocol.h"
#include "CHttpDownloadPool.h"
#include "CHttpDownloader.h"
#include "CListener.h"
#include "CProgClientProtocol.h"
#include "CTextLogWriter.h"
#include "CTrackerProtocol.h"
#include "DiveMediator.h"
#include "LiveChannel.h"
#include "NetBuffers.h"

namespace {
// The fetcher's key of the text advertisement; it is fetched again about once a
// second (interval 0) into memory.
constexpr const char* TEXT_AD_KEY = "Text AD";
} // namespace

CBridgeEngines::CBridgeEngines() = default;

CBridgeEngines::~CBridgeEngines() {
    fn_vStop();
}

bool CBridgeEngines::fn_bStart(const EngineStartConfig& config, std::vector<std::string>& log,
                               std::string& error) {
    log.emplace_back("log writer");
    // The log writer's base path is set before any engine exists, to "log/" under the data folder.
    CTextLogWriter::fn_pGet()->fn_vSetBasePath(config.sDataFolder + "log/");

    log.emplace_back("packet buffers");
    fn_vCreateNetBuffers();
    // Flagged right after creation so fn_vStop deletes the buffers even when a later stage fails.
    m_bBuffers = true;

    log.emplace_back("tracker");
    m_pTracker = std::make_unique<CTrackerProtocol>();
    if (!m_pTracker->fn_bStartTracker()) {
        error = "the tracker engine did not start";
        return false;
    }
    // Set only after a successful start; when it fails, fn_vStop resets the tracker without
    // fn_vDeleteTracker.
    m_bTrackerStarted = true;

    log.emplace_back("local store");
    m_pStore = std::make_unique<CBTVODLFS>();
    m_pStore->fn_vInit(config.sMediaFolder);

    log.emplace_back("program client");
    m_pPrograms = std::make_unique<CProgClientProtocol>();
    // Created here, but its connections start only at the program-connections stage, if config
    // asks for it.
    m_pPrograms->fn_vCreate();

    log.emplace_back("video on demand");
    // The fetcher object exists from here so that the engine can send its traffic
    // reports through it once it runs; it starts with the program connections.
    m_pFetcher = std::make_unique<CHttpDownloader>();
    // The video-on-demand engine receives raw pointers to engines owned here; fn_vStop destroys it
    // before any of them.
    BTVODServices services;
    services.pBooster = m_pTracker.get();
    services.pStore = m_pStore.get();
    services.pProgramClient = m_pPrograms.get();
    services.pFetcher = m_pFetcher.get();
    m_pVod = std::make_unique<CBTVODProtocol>(services);
    if (!m_pVod->fn_bStart()) {
        error = "the video-on-demand engine did not start";
        return false;
    }

    log.emplace_back("listener");
    m_pListener = std::make_unique<CListener>();
    if (!config.sLocalIP.empty())
        m_pListener->fn_vSetLocalAddress(config.sLocalIP);
    if (config.usListenPort == 0 || !m_pListener->fn_bOpen(config.usListenPort)) {
        error = "cannot listen on port " + std::to_string(config.usListenPort);
        return false;
    }
    // Both protocols are registered after the port is open and before the listener starts.
    m_pListener->fn_vRegisterProtocol(m_pVod.get());
    m_pListener->fn_vRegisterProtocol(m_pPrograms.get());

    log.emplace_back("live mediator");
    // Built before the listener starts; it takes the tracker and attaches the listener and program
    // client, which fn_vTakeDownMediator detaches again.
    m_pMediator = std::make_unique<DiveMediator>(m_pTracker.get());
    m_pMediator->AttachListener(m_pListener.get());
    m_pMediator->AttachProgramClient(m_pPrograms.get());

    log.emplace_back("listener start");
    if (!m_pListener->fn_bStart()) {
        error = "the listener did not start";
        return false;
    }
    m_bListening = true;

    // Without program connections, the start succeeds here with the fetcher created but never
    // started and no text advertisement set up.
    if (!config.bProgramConnections)
        return true;
    log.emplace_back("program connections");
    if (!m_pPrograms->fn_bStart()) {
        error = "the program client did not start";
        return false;
    }
    m_bProgramConnections = true;

    log.emplace_back("http fetcher");
    m_pFetcher->fn_vCreate(config.sDataFolder);
    if (!m_pFetcher->fn_bStart()) {
        error = "the HTTP fetcher did not start";
        return false;
    }
    m_bFetcherStarted = true;
    // Needs both a URL and a callback. The callback checks the key and passes on the text only
    // when GetDownloadedText returns 0; it holds the raw fetcher pointer, which fn_vStop stops
    // before deleting.
    if (!config.sTextAdUrl.empty() && config.fnTextAd) {
        CHttpDownloader* fetcher = m_pFetcher.get();
        auto deliver = config.fnTextAd;
        m_pFetcher->AddDownload(TEXT_AD_KEY, config.sTextAdUrl, 0, HTTP_DOWNLOAD_MEMORY, 0,
                                [fetcher, deliver](uintptr_t, const std::string& key) {
                                    std::string text;
                                    if (key == TEXT_AD_KEY &&
                                        fetcher->GetDownloadedText(key, text) == 0)
                                        deliver(text);
                                });
    }
    return true;
}

FinalContact CBridgeEngines::fn_eFinalContact(std::chrono::milliseconds limit) {
    if (!m_bProgramConnections)
        return FinalContact::NotContacting;
    return m_pPrograms->fn_eFinalContact(limit);
}

// Without a program client both lists are emptied; the client's own result is discarded.
void CBridgeEngines::GetProgramLists(std::vector<ProgramCategory>& vod,
                                     std::vector<ProgramCategory>& live) {
    if (!m_pPrograms) {
        vod.clear();
        live.clear();
        return;
    }
    (void)m_pPrograms->GetProgramLists(vod, live);
}

void CBridgeEngines::fn_vTakeDownMediator() {
    if (!m_pMediator)
        return;
    // The live channel goes first, while the mediator still exists to stop it; the stream server
    // and distribution built for a channel follow.
    fn_vStopLiveChannel();
    m_pMediator->DestroyStreamServer();
    m_pMediator->DestroyDistribution();
    m_pMediator->OnEngineStop();
    m_pMediator->DestroyModules();
    (void)m_pMediator->DetachProgramClient();
    m_pMediator->DetachListener();
    m_pMediator.reset();
}

void CBridgeEngines::fn_vStop() {
    // Mediator first, since it holds the listener and program client.
    fn_vTakeDownMediator();
    if (m_bListening)
        m_pListener->fn_vStop();
    m_bListening = false;
    if (m_bProgramConnections)
        m_pPrograms->fn_vStop();
    m_bProgramConnections = false;
    // The listener is destroyed before the video-on-demand and program protocols registered on it.
    m_pListener.reset();
    if (m_bFetcherStarted)
        m_pFetcher->fn_vStop();
    m_bFetcherStarted = false;
    // Before the fetcher, program client, store and tracker, whose pointers it holds.
    m_pVod.reset();
    if (m_pFetcher)
        m_pFetcher->fn_vDelete();
    m_pFetcher.reset();
    if (m_pPrograms)
        m_pPrograms->fn_vDelete();
    m_pPrograms.reset();
    m_pStore.reset();
    if (m_bTrackerStarted)
        m_pTracker->fn_vDeleteTracker();
    m_bTrackerStarted = false;
    m_pTracker.reset();
    if (m_bBuffers)
        fn_vDeleteNetBuffers();
    m_bBuffers = false;
    // Logs close last, after every engine is gone.
    CTextLogWriter::fn_pGet()->fn_vCloseAll();
}

// Each forwarder answers false, 0 or nothing when its engine is absent, as before fn_bStart or
// after fn_vStop.
bool CBridgeEngines::fn_bLoadTaskInfo(const std::string& torrentPath, BTVODTaskInfo& info) {
    return m_pTracker && m_pTracker->fn_bLoadTaskInfo(torrentPath, info);
}

bool CBridgeEngines::fn_bStartTask(const BTVODTaskInfo& info, const std::string& torrentPath) {
    return m_pVod && m_pVod->fn_bStartTask(info, torrentPath);
}

bool CBridgeEngines::fn_bStartTaskFromFile(const std::string& torrentPath, BTVODTaskInfo& info) {
    return m_pVod && m_pVod->fn_bStartTaskFromFile(torrentPath, info);
}

bool CBridgeEngines::fn_bPublishTask(const std::string& mediaPath, const std::string& name,
                                     const std::string& torrentPath, BTVODTaskInfo& info) {
    return m_pVod && m_pVod->fn_bPublishTask(mediaPath, name, torrentPath, info);
}

void CBridgeEngines::fn_vStopTask(const BTVODTaskInfo& info) {
    if (m_pVod)
        m_pVod->fn_vStopTask(info);
}

void CBridgeEngines::fn_vDeleteTask(const BTVODTaskInfo& info, bool deleteFiles) {
    if (m_pVod)
        m_pVod->fn_vDeleteTask(info, deleteFiles);
}

void CBridgeEngines::fn_vGetTaskStats(std::map<int32_t, BTVODTaskStats>& stats) {
    if (m_pVod)
        m_pVod->fn_vGetTaskStats(stats);
}

void CBridgeEngines::fn_vTakeTraffic(std::map<int32_t, double>& uploaded,
                                     std::map<int32_t, double>& downloaded) {
    if (m_pVod)
        m_pVod->fn_vTakeTraffic(uploaded, downloaded);
}

bool CBridgeEngines::fn_bFetchProgramTorrent(const ProgramRecord& record,
                                             const std::string& destination,
                                             const std::string& url) {
    return m_pVod && m_pVod->fn_bFetchProgramTorrent(record, destination, url);
}

float CBridgeEngines::fn_fProgress(int32_t taskKey) {
    return m_pStore ? m_pStore->fn_fProgress(taskKey) : 0.0f;
}

bool CBridgeEngines::fn_bGetPlayableFiles(std::vector<PlayableFileRecord>& files, int32_t taskKey) {
    return m_pStore && m_pStore->fn_bGetPlayableFiles(files, taskKey);
}

bool CBridgeEngines::fn_bBufferStatus(const PlayableFileRecord& record, int32_t positionMs,
                                      int32_t& nearPercent, int32_t& farPercent) {
    return m_pStore && m_pStore->fn_bBufferStatus(record, positionMs, nearPercent, farPercent);
}

void CBridgeEngines::WriteUsageRecord(const std::string& text) {
    if (m_pPrograms)
        m_pPrograms->WriteUsageRecord(text);
}

bool CBridgeEngines::fn_bStartLiveChannel(const LiveChannelSettings& settings) {
    if (!m_pMediator)
        return false;
    // Any running channel is stopped first, so at most one exists. The mediator gets the channel
    // before its stream server and distribution are built. The result is the mediator's Start
    // alone; on failure the channel stays set for fn_vStopLiveChannel.
    fn_vStopLiveChannel();
    m_pChannel = std::make_unique<LiveChannel>(settings, m_pMediator.get());
    m_pMediator->SetChannel(m_pChannel.get());
    m_pMediator->CreateStreamServer();
    m_pMediator->CreateDistribution();
    m_pMediator->OnChannelPrepare();
    m_pMediator->CreateGossipAndTracker();
    m_pChannel->Start();
    return m_pMediator->Start();
}

void CBridgeEngines::fn_vStopLiveChannel() {
    if (!m_pMediator || !m_pChannel)
        return;
    // The mediator is stopped and TakeChannel called before the channel object is destroyed.
    m_pMediator->Stop();
    m_pMediator->TakeChannel();
    m_pChannel.reset();
}

uint32_t CBridgeEngines::fn_nLiveFillPercent() {
    return m_pChannel ? m_pChannel->GetWindow().GetFillPercent() : 0;
}

// 0 before start and after fn_vStop, which resets the listener.
uint16_t CBridgeEngines::fn_usListenPort() const {
    return m_pListener ? m_pListener->fn_usPort() : 0;
}
