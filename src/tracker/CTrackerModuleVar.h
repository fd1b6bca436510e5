// Module "TRACKER": the tracker engine's tunable values.
#pragma once

#include "CModuleVarRegistry.h"
#include "ModuleVarTypes.h"

// Declares the three TRACKER values shared by the tracker connection, pool and protocol, and the
// class whose reload refreshes them.
extern std::atomic<int32_t> g_nMAX_HOST_WANTED_PERREQUEST;
extern std::atomic<int32_t> g_nDEF_TRACKER_REQUEST_PERIOD;
extern CTextVar g_sDEF_LOCAL_TRACKER_ADDR;

class CTrackerModuleVar : public CTarnModuleVar {
public:
    static constexpr const char* MODULE = "TRACKER";
    void fn_vReload() override;
};
