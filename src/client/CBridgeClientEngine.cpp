#include "CBridgeClientEngine.h"

#include "DeploymentAddresses.h"
#include "Diagnostics.h"
#include "SettingsModuleVars.h"

BridgeOptions fn_cClientBridgeOptions(const LarkspurSettings& settings,
                                      const std::string& dataFolder) {
    BridgeOptions options;
    options.sDataFolder = dataFolder;
    options.vModuleVars = fn_vSettingsModuleVars(settings, dataFolder);
    options.sMediaFolder = settings.sLFSPath;
    options.sLiveTracker = settings.sLiveTracker;
    options.bFileLoop = settings.bFileLoop;
    options.nSearchLoop = settings.nSearchLoop;
    options.sTextAdUrl = std::string("http://") + DEPLOYMENT_HOST + "/ad/text_ad.txt";
    return options;
}

const char* fn_sTaskStateText(TaskState state) {
    switch (state) {
    case TaskState::Downloading:
        return "下载中";
    case TaskState::DownloadStopped:
        return "下载已停止";
    case TaskState::Publishing:
        return "共享中";
    case TaskState::PublishStopped:
        return "共享已停止";
    }
    return "";
}

CBridgeClientEngine::CBridgeClientEngine(CIntfBridgePanel& panel,
                                         std::unique_ptr<CIntfBridgeEngines> engines)
    : m_pBridge(engines ? std::make_unique<CEngineBridge>(panel, std::move(engines))
                        : std::make_unique<CEngineBridge>(panel)) {}

CBridgeClientEngine::~CBridgeClientEngine() {
    // Playback stops before the engines do.
    m_pBridge->StopPlayback();
    m_pBridge->DetachPlayer();
}

void CBridgeClientEngine::fn_vStart(const BridgeOptions& options) {
    if (m_pBridge->StartEngines(options) != EngineStartResult::Started)
        fn_vPrintDiag(DIAG_FRONT_END,
                      "larkspur: the P2P engines did not start (data folder %s); local files "
                      "still play\n",
                      options.sDataFolder.c_str());
}

void CBridgeClientEngine::OpenCommandLine(std::string_view saved) {
    m_pBridge->OpenCommandLine(saved);
}

void CBridgeClientEngine::OnTorrentFetched(std::unique_ptr<TorrentFetchRequest> request) {
    m_pBridge->OnTorrentFetched(std::move(request));
}

void CBridgeClientEngine::SetLoopSettings(bool fileLoop, int32_t searchLoop) {
    m_pBridge->fn_vSetLoopSettings(fileLoop, searchLoop);
}

void CBridgeClientEngine::OnTick(uint32_t counter) {
    m_pBridge->OnTick(counter);
}

std::vector<TaskListRow> CBridgeClientEngine::fn_vTaskRows() const {
    std::vector<TaskListRow> rows;
    rows.reserve(m_pBridge->fn_nTaskCount());
    for (size_t n = 0; n < m_pBridge->fn_nTaskCount(); ++n) {
        const BridgeTask& task = m_pBridge->fn_rTask(n);
        rows.push_back({task.cInfo.sName, fn_sTaskStateText(task.eState), task.cStats.fProgress,
                        task.cStats.fDownRate, task.cStats.fUpRate});
    }
    return rows;
}
