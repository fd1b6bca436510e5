/*
 * Builds the bridge options from the settings and owns the CEngineBridge, which the task table and
 * channel source wrap. Each engine call is forwarded to the bridge. The destructor detaches the
 * player before the bridge is destroyed.
 */
#include "CBridgeClientEngine.h"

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
    // The text-advertisement address is derived from the update server address.
    options.sTextAdUrl = fn_sTextAdUrl(settings.sUpdateSvrUrl);
    return options;
}

CBridgeClientEngine::CBridgeClientEngine(CIntfBridgePanel& panel,
                                         std::unique_ptr<CIntfBridgeEngines> engines)
    : m_pBridge(engines ? std::make_unique<CEngineBridge>(panel, std::move(engines))
                        : std::make_unique<CEngineBridge>(panel)) {}

CBridgeClientEngine::~CBridgeClientEngine() {
    // The frame may go before the bridge; the bridge's engine stop then stops the
    // playback, delivers the queued records and stops the engines.
    m_pBridge->DetachPlayer();
}

void CBridgeClientEngine::fn_vStart(const BridgeOptions& options) {
    // Any result other than Started is only printed; the panel keeps working for local playback.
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
