/*
 * Defines the program client's module variables with their defaults; reloading refreshes each
 * under its name prefixed by the module.
 */
#include "CProgClientModuleVar.h"

// The program server's and the program list page's hosts are deployment settings.
CTextVar g_sPROGSERVER_ADDR{"127.0.0.1"};
std::atomic<uint16_t> g_usPROGSERVER_PORT{7070};
std::atomic<int32_t> g_nDEF_PEER_CONTACT_PERIOD{120000};
CTextVar g_sPOPULAR_PROG_URL{"http://127.0.0.1/program_list_4_client.php"};

void CProgClientModuleVar::fn_vReload() {
    fn_vReloadText("PROGCLIENT:g_sPROGSERVER_ADDR", g_sPROGSERVER_ADDR);
    // The port and the period go through loaders matching their atomic types.
    fn_vReloadU16("PROGCLIENT:g_usPROGSERVER_PORT", g_usPROGSERVER_PORT);
    fn_vReloadInt("PROGCLIENT:g_nDEF_PEER_CONTACT_PERIOD", g_nDEF_PEER_CONTACT_PERIOD);
    fn_vReloadText("PROGCLIENT:g_sPOPULAR_PROG_URL", g_sPOPULAR_PROG_URL);
}
