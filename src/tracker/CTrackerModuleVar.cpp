/*
 * Holds the TRACKER module's default values and, on fn_vReload, refreshes each one from its
 * TRACKER-prefixed key.
 */
#include "CTrackerModuleVar.h"

// Sent as the wanted peer count in each announce.
std::atomic<int32_t> g_nMAX_HOST_WANTED_PERREQUEST{300};
std::atomic<int32_t> g_nDEF_TRACKER_REQUEST_PERIOD{10000};
// The default tracker's host is a deployment setting.
CTextVar g_sDEF_LOCAL_TRACKER_ADDR{"http://127.0.0.1:6969/announce"};

void CTrackerModuleVar::fn_vReload() {
    fn_vReloadInt("TRACKER:g_nMAX_HOST_WANTED_PERREQUEST", g_nMAX_HOST_WANTED_PERREQUEST);
    fn_vReloadInt("TRACKER:g_nDEF_TRACKER_REQUEST_PERIOD", g_nDEF_TRACKER_REQUEST_PERIOD);
    fn_vReloadText("TRACKER:g_sDEF_LOCAL_TRACKER_ADDR", g_sDEF_LOCAL_TRACKER_ADDR);
}
