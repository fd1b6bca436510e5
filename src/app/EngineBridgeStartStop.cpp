// Engine start and stop of the bridge: the data folder check, the module
// variables, the engines in their fixed order, the client_start record and the
// task restore from task_torrent/; at stop the playback, the last contact with the
// program server and the engines in the reverse order. The program lists read
// through the running engines.
#include "CBridgeEngines.h"
#include "CEngineBridge.h"
#include "CModuleVarRegistry.h"
#include "CPlatformFactory.h"
#include "CTorrentFetchWorkers.h"
#include "Diagnostics.h"
#include "Folders.h"
#include "ModuleVarTypes.h"
#include "UsageRecords.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {
constexpr const char* TASK_TORRENT_FOLDER = "task_torrent/";
constexpr const char* TORRENT_SUFFIX = ".torrent";
constexpr const char* MEDIA_FOLDER = "movie/";
constexpr const char* STREAM_ADDRESS_HEAD = "http://127.0.0.1:";
// The listening port when the module variables hold none.
constexpr uint16_t DEFAULT_LISTEN_PORT = 5656;
constexpr size_t DATA_FOLDER_MIN = 2;

// Empty when the registry has no such key or refuses the read, so callers cannot tell a missing
// key from an empty value.
std::string registryText(const char* key) {
    std::string value;
    if (!CModuleVarRegistry::fn_pGet()->fn_bGetVar(key, value))
        value.clear();
    return value;
}

// Adds a trailing slash only when one is missing: "a" gives "a/", "a/" stays as it is, and ""
// stays empty so the empty-folder check still catches it.
std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}
} // namespace

// Delegates with the default engines object, CBridgeEngines.
CEngineBridge::CEngineBridge(CIntfBridgePanel& panel)
    : CEngineBridge(panel, std::make_unique<CBridgeEngines>()) {}

// Takes ownership of any CIntfBridgeEngines; the fetch workers are made here and released first in
// fn_vStopEngines.
CEngineBridge::CEngineBridge(CIntfBridgePanel& panel, std::unique_ptr<CIntfBridgeEngines> engines)
    : m_rPanel(panel), m_pEngines(std::move(engines)),
      m_pWorkers(std::make_unique<CTorrentFetchWorkers>()) {}

// Stops the engines if they are still running; a bridge that never started only releases its fetch
// workers.
CEngineBridge::~CEngineBridge() {
    fn_vStopEngines();
}

// The checks run in order: a folder that is too long or empty notifies the panel, while a
// one-character folder fails silently. After withSlash in StartEngines, only "/" is that short.
bool CEngineBridge::fn_bCheckDataFolder() {
    const std::string& folder = m_cOptions.sDataFolder;
    if (folder.size() >= DATA_FOLDER_MAX) {
        m_rPanel.Notify("路径过长");
        return false;
    }
    if (folder.empty()) {
        m_rPanel.Notify("获取程序路径时发生错误");
        return false;
    }
    if (folder.size() < DATA_FOLDER_MIN)
        return false;
    std::string error;
    // Makes task_torrent/ under the data folder, then the media folder, and stops at the first one
    // that cannot be made.
    for (const std::string& made : {folder + TASK_TORRENT_FOLDER, m_cOptions.sMediaFolder}) {
        if (!fn_bMakeFolders(made, &error)) {
            fn_vPrintDiag(DIAG_ENGINE, "cannot make the folder %s: %s\n", made.c_str(),
                          error.c_str());
            return false;
        }
    }
    return true;
}

// The options' variables are written first and the two MAIN paths last, so an option with either
// of those keys is overwritten; a refused option is logged and skipped.
void CEngineBridge::fn_vWriteModuleVars() {
    CModuleVarRegistry* registry = CModuleVarRegistry::fn_pGet();
    for (const auto& [key, value] : m_cOptions.vModuleVars) {
        if (!registry->fn_bSetVar(key, value))
            fn_vPrintDiag(DIAG_ENGINE, "module variable %s was refused\n", key.c_str());
    }
    (void)registry->fn_bSetVar("MAIN:g_sCUR_WORK_PATH", m_cOptions.sDataFolder);
    (void)registry->fn_bSetVar("MAIN:g_sLOG_BASE_PATH", "/log/");
}

EngineStartResult CEngineBridge::StartEngines(const BridgeOptions& options) {
    m_vStartLog.clear();
    m_cOptions = options;
    // Both folders are normalised before use: a data folder "/d" becomes "/d/", and an empty media
    // folder defaults to "/d/movie/".
    m_cOptions.sDataFolder = withSlash(m_cOptions.sDataFolder);
    if (m_cOptions.sMediaFolder.empty())
        m_cOptions.sMediaFolder = m_cOptions.sDataFolder + MEDIA_FOLDER;
    m_cOptions.sMediaFolder = withSlash(m_cOptions.sMediaFolder);

    // Each step's name is logged before it runs, so on failure the last entry names the step that
    // failed; the engines append to the same log.
    m_vStartLog.emplace_back("data folder");
    // A second start while the engines run fails before any folder work.
    if (m_bStarted || !fn_bCheckDataFolder())
        return EngineStartResult::Failed;
    m_vStartLog.emplace_back("runtime");
    if (!CPlatformFactory::fn_rGet().fn_bInitRuntime()) {
        fn_vPrintDiag(DIAG_ENGINE, "the runtime could not start\n");
        return EngineStartResult::Failed;
    }
    m_vStartLog.emplace_back("module variables");
    fn_vWriteModuleVars();
    m_usListenPort = fn_usDecimalToU16(registryText("MAIN:g_nLISTEN_PORT"));
    if (m_usListenPort == 0) {
        m_usListenPort = DEFAULT_LISTEN_PORT;
        (void)CModuleVarRegistry::fn_pGet()->fn_bSetVar("MAIN:g_nLISTEN_PORT",
                                                        std::to_string(m_usListenPort));
    }
    m_sStreamAddress = STREAM_ADDRESS_HEAD + std::to_string(m_usListenPort);

    EngineStartConfig config;
    config.sDataFolder = m_cOptions.sDataFolder;
    config.sMediaFolder = m_cOptions.sMediaFolder;
    // Read after fn_vWriteModuleVars, so an option that sets this key is seen here.
    config.sLocalIP = registryText("MAIN:g_sLOCAL_IP");
    config.usListenPort = m_usListenPort;
    config.bProgramConnections = m_cOptions.bProgramConnections;
    config.sTextAdUrl = m_cOptions.sTextAdUrl;
    CIntfBridgePanel* panel = &m_rPanel;
    // The callback holds the panel's address, so the panel must outlive any engine call to it.
    config.fnTextAd = [panel](const std::string& text) { panel->PostTextAdvertisement(text); };
    std::string error;
    if (!m_pEngines->fn_bStart(config, m_vStartLog, error)) {
        fn_vPrintDiag(DIAG_ENGINE, "engine start failed: %s\n", error.c_str());
        // A partial start is undone here, because m_bStarted stays false and fn_vStopEngines would
        // skip the engines.
        m_pEngines->fn_vStop();
        return EngineStartResult::Failed;
    }
    // Set before the record and the restore; neither of them can turn the result into a failure.
    m_bStarted = true;
    m_vStartLog.emplace_back("client_start");
    fn_vWriteRecord(fn_sClientStartRecord(fn_tLocalUsageTime()));
    m_vStartLog.emplace_back("restore tasks");
    fn_vRestoreTasks();
    return EngineStartResult::Started;
}

// Lists each regular .torrent file in task_torrent/. A folder that cannot be read ends the scan
// quietly, and a torrent that cannot be loaded is logged and skipped.
void CEngineBridge::fn_vRestoreTasks() {
    std::error_code failed;
    std::filesystem::directory_iterator it(m_cOptions.sDataFolder + TASK_TORRENT_FOLDER, failed);
    for (const std::filesystem::directory_iterator end; !failed && it != end;
         it.increment(failed)) {
        const std::filesystem::path& path = it->path();
        std::error_code kind;
        if (!it->is_regular_file(kind) || path.extension() != TORRENT_SUFFIX)
            continue;
        const std::string torrentPath = path.string();
        BTVODTaskInfo info;
        if (!m_pEngines->fn_bLoadTaskInfo(torrentPath, info)) {
            fn_vPrintDiag(DIAG_ENGINE, "task torrent %s cannot be loaded\n", torrentPath.c_str());
            continue;
        }
        // A second file whose hash is already listed is deleted, which keeps one task per content.
        if (fn_nFindTask(info.aInfoHash)) {
            std::error_code removed;
            std::filesystem::remove(path, removed);
            continue;
        }
        if (!m_pEngines->fn_bStartTask(info, torrentPath))
            fn_vPrintDiag(DIAG_ENGINE, "task %s did not start\n", torrentPath.c_str());
        // A progress of 100 or more lists the task as publishing; anything lower lists it as
        // downloading.
        const float progress = m_pEngines->fn_fProgress(info.nTaskKey);
        fn_vAppendTask(info, torrentPath,
                       progress >= 100.0f ? TaskState::Publishing : TaskState::Downloading,
                       progress);
    }
}

void CEngineBridge::GetProgramLists(std::vector<ProgramCategory>& vod,
                                    std::vector<ProgramCategory>& live) const {
    if (!m_bStarted) {
        vod.clear();
        live.clear();
        return;
    }
    m_pEngines->GetProgramLists(vod, live);
}

void CEngineBridge::fn_vStopEngines() {
    // The fetch workers call into the engines: they end first.
    m_pWorkers.reset();
    if (!m_bStarted)
        return;
    // The playback's stop record is queued first; then what is still queued gets
    // one bounded contact, since records left when the engines stop are lost.
    CEngineBridge::StopPlayback();
    m_rPanel.ReportFinalContact(m_pEngines->fn_eFinalContact(FINAL_CONTACT_LIMIT));
    // The live channel stops before the engines. Clearing m_bStarted makes a later call, such as
    // the one from the destructor, do nothing beyond the worker reset.
    fn_vStopLiveChannel();
    m_pEngines->fn_vStop();
    m_bStarted = false;
}
