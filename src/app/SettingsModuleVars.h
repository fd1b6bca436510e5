// The first step of engine start: the settings written into the module variables,
// each number with "%d". Pure: the list of writes is built first, then applied.
#pragma once

#include "LarkspurSettings.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CModuleVarRegistry;

using ModuleVarWrite = std::pair<std::string, std::string>;

inline constexpr size_t FIXED_ADDRESS_MAX_CHARS = 200;
inline constexpr const char* LOG_BASE_PATH = "/log/";

// "DownloadRate" holds the local share in percent; the engine takes the wide-area
// share in tenths: (100 - DownloadRate) / 10.
[[nodiscard]] int32_t fn_nWideAreaShareTenths(int32_t downloadRate);
// The LAN mask of `bits` prefix bits in host order, as a signed number (16: -65536).
[[nodiscard]] int32_t fn_nLanMask(int32_t bits);

// The home page, the program list page, the text advertisement and the statistics
// server (the base of the traffic reports) live on the deployment's web server, the one
// that answers "UpdateSvrUrl": its host and port with "/?client=larkspur",
// "/program_list_4_client.php", "/ad/text_ad.txt" and "/". An update server address
// that is not a plain "http://host[:port]/..." URL, or one whose host would make the
// address too long for the engine, gives the built-in loopback address (HOME_PAGE_URL,
// PROGRAM_LIST_URL, TEXT_AD_URL, STATS_SERVER_URL).
[[nodiscard]] std::string fn_sHomePageUrl(const std::string& updateServerUrl);
[[nodiscard]] std::string fn_sProgramListUrl(const std::string& updateServerUrl);
[[nodiscard]] std::string fn_sTextAdUrl(const std::string& updateServerUrl);
[[nodiscard]] std::string fn_sStatsServerUrl(const std::string& updateServerUrl);

// The writes of engine start, in table order, then the home page, the program list page, the
// working folder (`dataFolder`, ending with '/') and the log folder.
[[nodiscard]] std::vector<ModuleVarWrite> fn_vSettingsModuleVars(const LarkspurSettings& settings,
                                                                 const std::string& dataFolder);

// Applies the writes; false when the registry refused one (all others are written).
[[nodiscard]] bool fn_bCopySettingsToModuleVars(CModuleVarRegistry& registry,
                                                const LarkspurSettings& settings,
                                                const std::string& dataFolder);
