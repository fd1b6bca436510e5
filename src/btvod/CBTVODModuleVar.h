// Module "BTVOD": the video-on-demand engine's tunable values (periods in ms,
// speeds in bytes per second).
#pragma once

#include "CModuleVarRegistry.h"
#include "ModuleVarTypes.h"

extern std::atomic<int32_t> g_nBTVOD_DEF_MAX_NEIGHBORS;
extern std::atomic<int32_t> g_nBTVOD_DEF_NBCOUNTSCAN_PERIOD;
extern std::atomic<int32_t> g_nBTVOD_DEF_NBSTATEUPDATE_PERIOD;
extern std::atomic<int32_t> g_nBTVOD_DEF_DOWNLOAD_RESCHEDULE_PERIOD;
extern std::atomic<int32_t> g_nBTVOD_DEF_MAXOUTPUT_QUEUE_LEN;
extern std::atomic<int32_t> g_nBTVOD_DEF_KEEPALIVE_PERIOD;
extern std::atomic<int32_t> g_nBTVOD_DEF_SPEEDUPDATE_PERIOD;
extern std::atomic<int32_t> g_nBTVOD_DEF_MAXUPLOAD_SPEED;
extern std::atomic<int32_t> g_nBTVOD_DEF_MAXLANUPLOAD_SPEED;
extern std::atomic<int32_t> g_nBTVOD_DEF_MAXDOWNLOAD_SPEED;
extern std::atomic<int32_t> g_nBTVOD_DEF_OUT_DOWNRATE;
extern std::atomic<bool> g_bBTVOD_AUTO_OPTIM_SPEED;
extern std::atomic<int32_t> g_nLanMask;
extern std::atomic<int32_t> g_nBTVOD_DEF_BATCH_DOWLOAD_PEROID;
extern std::atomic<int32_t> g_nBTVOD_AVPIECES_PERNB;
extern std::atomic<int32_t> g_nBTVOD_EMERGENT_PIECE_COUNT;
extern std::atomic<int32_t> g_nBTVOD_EMERGENT_DOWNLOADERS;
// The statistics server that receives the traffic reports, ending with '/'; a
// deployment setting, empty for no reports.
extern CTextVar g_sBTVOD_STATS_URL;

class CBTVODModuleVar : public CTarnModuleVar {
public:
    static constexpr const char* MODULE = "BTVOD";
    void fn_vReload() override;
};
