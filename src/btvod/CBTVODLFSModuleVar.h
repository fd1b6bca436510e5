// Module "BTVODLFS": the local file store's media folder.
#pragma once

#include "CModuleVarRegistry.h"
#include "ModuleVarTypes.h"

extern CTextVar g_sBTVOD_LFS_LOCAL_MEDIA_PATH;

class CBTVODLFSModuleVar : public CTarnModuleVar {
public:
    static constexpr const char* MODULE = "BTVODLFS";
    void fn_vReload() override;
};
