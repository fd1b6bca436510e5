// Addresses of the deployment's servers. Their host is a deployment setting; the
// built-in host is loopback, as in the engines' module variables.
#pragma once

inline constexpr const char* DEPLOYMENT_HOST = "127.0.0.1";

inline constexpr const char* DEFAULT_LOCAL_TRACKER_URL = "http://127.0.0.1:6969/announce";
inline constexpr const char* DEFAULT_LIVE_TRACKER_URL = "http://127.0.0.1:6969";
inline constexpr const char* DEFAULT_UPDATE_SERVER_URL =
    "http://127.0.0.1/download/update_info.php";
// Not stored: the pages, the text advertisement and the statistics server that takes
// the traffic reports are taken from the web server of "UpdateSvrUrl" (fn_sHomePageUrl,
// fn_sProgramListUrl, fn_sTextAdUrl, fn_sStatsServerUrl); these are used when it names
// no usable server.
inline constexpr const char* HOME_PAGE_URL = "http://127.0.0.1/?client=larkspur";
inline constexpr const char* PROGRAM_LIST_URL = "http://127.0.0.1/program_list_4_client.php";
inline constexpr const char* TEXT_AD_URL = "http://127.0.0.1/ad/text_ad.txt";
inline constexpr const char* STATS_SERVER_URL = "http://127.0.0.1/";
