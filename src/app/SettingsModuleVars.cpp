/*
 * Turns the loaded settings into pairs of module variable name and decimal text, then writes each
 * pair into the registry. The web addresses are built by moving the host and port of the update
 * server URL onto the built-in addresses. The length check always measures the program list path,
 * so either all of these addresses move or none of them do. fn_vSettingsModuleVars only builds the
 * list, and fn_bCopySettingsToModuleVars applies it.
 */
#include "SettingsModuleVars.h"

#include "CModuleVarRegistry.h"
#include "DeploymentAddresses.h"
#include "HttpUrl.h"

namespace {
// Seven characters long; pathOf starts its search for a slash at this index, past the scheme's two
// slashes.
constexpr std::string_view SCHEME = "http://";

// "/PAGE" of a built-in "http://127.0.0.1/PAGE".
std::string_view pathOf(std::string_view builtIn) {
    return builtIn.substr(builtIn.find('/', SCHEME.size()));
}

// `builtIn` with the host and port of `updateServerUrl`. All addresses move together:
// a host so long that the engine would get a cut program list address keeps every
// built-in address.
std::string onUpdateServer(const std::string& updateServerUrl, std::string_view builtIn) {
    std::string host;
    uint16_t port = 0;
    if (!updateServerUrl.starts_with(SCHEME) || !fn_bSplitHttpUrl(updateServerUrl, host, port))
        return std::string(builtIn);
    std::string server = std::string(SCHEME) + host;
    if (port != 80)
        server += ":" + std::to_string(port);
    // This always uses the program list path, whatever `builtIn` is, so every address falls back
    // together when that one would pass FIXED_ADDRESS_MAX_CHARS.
    if (server.size() + pathOf(PROGRAM_LIST_URL).size() > FIXED_ADDRESS_MAX_CHARS)
        return std::string(builtIn);
    return server + std::string(pathOf(builtIn));
}
} // namespace

std::string fn_sProgramListUrl(const std::string& updateServerUrl) {
    return onUpdateServer(updateServerUrl, PROGRAM_LIST_URL);
}

std::string fn_sHomePageUrl(const std::string& updateServerUrl) {
    return onUpdateServer(updateServerUrl, HOME_PAGE_URL);
}

std::string fn_sTextAdUrl(const std::string& updateServerUrl) {
    return onUpdateServer(updateServerUrl, TEXT_AD_URL);
}

std::string fn_sStatsServerUrl(const std::string& updateServerUrl) {
    return onUpdateServer(updateServerUrl, STATS_SERVER_URL);
}

int32_t fn_nWideAreaShareTenths(int32_t downloadRate) {
    // Example: a local share of 50 percent gives (100 - 50) / 10 = 5, and 100 gives 0. Integer
    // division rounds toward zero.
    return (100 - downloadRate) / 10;
}

int32_t fn_nLanMask(int32_t bits) {
    if (bits <= 0)
        return 0;
    if (bits >= 32)
        return -1;
    // The shift is done on an unsigned value and the result is then reinterpreted. Example: 24
    // bits gives 0xFFFFFF00, which is -256.
    return static_cast<int32_t>(0xFFFFFFFFu << (32 - bits));
}

std::vector<ModuleVarWrite> fn_vSettingsModuleVars(const LarkspurSettings& s,
                                                   const std::string& dataFolder) {
    // Every number goes out as plain decimal text, matching the "%d" form the engine expects.
    const auto number = [](int32_t value) { return std::to_string(value); };
    return {
        {"MAIN:g_nLISTEN_PORT", number(s.nListenPort)},
        {"PROGCLIENT:g_sPROGSERVER_ADDR", s.sProgServAddr},
        {"PROGCLIENT:g_usPROGSERVER_PORT", number(s.nProgServPort)},
        {"PROGCLIENT:g_nDEF_PEER_CONTACT_PERIOD", number(s.nContactPeriod)},
        {"BTVOD:g_nBTVOD_DEF_BATCH_DOWLOAD_PEROID", number(s.nBatchDownloadPeriod)},
        {"BTVOD:g_nBTVOD_DEF_MAX_NEIGHBORS", number(s.nMaxNeighbor)},
        {"BTVOD:g_nBTVOD_DEF_NBCOUNTSCAN_PERIOD", number(s.nScanNeighborPeriod)},
        {"BTVOD:g_nBTVOD_DEF_NBSTATEUPDATE_PERIOD", number(s.nUpdateNeighborPeriod)},
        {"BTVOD:g_nBTVOD_DEF_DOWNLOAD_RESCHEDULE_PERIOD", number(s.nReschedulePeriod)},
        {"BTVOD:g_nBTVOD_DEF_MAXOUTPUT_QUEUE_LEN", number(s.nMaxOutputQueueLen)},
        {"BTVOD:g_nBTVOD_DEF_KEEPALIVE_PERIOD", number(s.nKeepAlivePeriod)},
        {"BTVOD:g_nBTVOD_DEF_SPEEDUPDATE_PERIOD", number(s.nSpeedUpdatePeriod)},
        {"BTVOD:g_nBTVOD_DEF_MAXUPLOAD_SPEED", number(s.nMaxUploadSpeed)},
        {"BTVOD:g_nBTVOD_DEF_MAXLANUPLOAD_SPEED", number(s.nMaxLanUploadSpeed)},
        {"BTVOD:g_nBTVOD_DEF_MAXDOWNLOAD_SPEED", number(s.nMaxDownloadSpeed)},
        {"BTVOD:g_nBTVOD_AVPIECES_PERNB", number(s.nAvgPieceNum)},
        {"BTVOD:g_nBTVOD_EMERGENT_PIECE_COUNT", number(s.nMeergentPieceNum)},
        {"BTVOD:g_nBTVOD_EMERGENT_DOWNLOADERS", number(s.nEmergentDownloader)},
        {"BTVODLFS:g_sBTVOD_LFS_LOCAL_MEDIA_PATH", s.sLFSPath},
        {"TRACKER:g_nMAX_HOST_WANTED_PERREQUEST", number(s.nMaxHostNumPerReq)},
        {"TRACKER:g_nDEF_TRACKER_REQUEST_PERIOD", number(s.nTrackerReqPeriod)},
        {"TRACKER:g_sDEF_LOCAL_TRACKER_ADDR", s.sLocalTracker},
        {"BTVOD:g_nLanMask", number(fn_nLanMask(s.nLocalMask))},
        {"BTVOD:g_bBTVOD_AUTO_OPTIM_SPEED", number(s.bAutoAdjust ? 1 : 0)},
        {"BTVOD:g_nBTVOD_DEF_OUT_DOWNRATE", number(fn_nWideAreaShareTenths(s.nDownloadRate))},
        {"MAIN:g_sHOME_PAGE_URL", fn_sHomePageUrl(s.sUpdateSvrUrl)},
        {"PROGCLIENT:g_sPOPULAR_PROG_URL", fn_sProgramListUrl(s.sUpdateSvrUrl)},
        {"BTVOD:g_sBTVOD_STATS_URL", fn_sStatsServerUrl(s.sUpdateSvrUrl)},
        {"MAIN:g_sCUR_WORK_PATH", dataFolder},
        {"MAIN:g_sLOG_BASE_PATH", LOG_BASE_PATH},
    };
}

bool fn_bCopySettingsToModuleVars(CModuleVarRegistry& registry, const LarkspurSettings& settings,
                                  const std::string& dataFolder) {
    bool allWritten = true;
    for (const auto& [key, value] : fn_vSettingsModuleVars(settings, dataFolder))
        allWritten = registry.fn_bSetVar(key, value) && allWritten;
    return allWritten;
}
