/*
 * Builds the settings record from the module's atomic variables, loaded one by one, forcing the
 * period to at least 1 ms and the wide-area share into 0 to 10.
 */
#include "BTVODSpeedSettings.h"

#include "CBTVODModuleVar.h"

#include <algorithm>

BTVODSpeedSettings BTVODSpeedSettings::fn_cCurrent() {
    BTVODSpeedSettings settings;
    settings.nPeriodMs = std::max(g_nBTVOD_DEF_SPEEDUPDATE_PERIOD.load(), 1);
    settings.nMaxDownload = g_nBTVOD_DEF_MAXDOWNLOAD_SPEED.load();
    settings.nMaxUpload = g_nBTVOD_DEF_MAXUPLOAD_SPEED.load();
    settings.nMaxLanUpload = g_nBTVOD_DEF_MAXLANUPLOAD_SPEED.load();
    settings.nOutDownRate = std::clamp(g_nBTVOD_DEF_OUT_DOWNRATE.load(), 0, 10);
    settings.bAutoOptimise = g_bBTVOD_AUTO_OPTIM_SPEED.load();
    return settings;
}
