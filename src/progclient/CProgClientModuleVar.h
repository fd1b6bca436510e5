// Module "PROGCLIENT": the program client's server and page addresses.
#pragma once

#include "CModuleVarRegistry.h"
#include "ModuleVarTypes.h"

extern CTextVar g_sPROGSERVER_ADDR;
extern std::atomic<uint16_t> g_usPROGSERVER_PORT;
extern std::atomic<int32_t> g_nDEF_PEER_CONTACT_PERIOD;
extern CTextVar g_sPOPULAR_PROG_URL;

class CProgClientModuleVar : public CTarnModuleVar {
public:
    static constexpr const char* MODULE = "PROGCLIENT";
    void fn_vReload() override;
};
