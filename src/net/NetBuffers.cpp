#include "NetBuffers.h"

CPacketBufferManager* g_pPacketBufferManager = nullptr;
CBufferFreeList* g_pConnectionBufferList = nullptr;

// Creates each global list only while its pointer is null, so a second call keeps the existing
// ones. Deletion runs in reverse order and nulls both pointers, so creation can follow again.
void fn_vCreateNetBuffers() {
    if (!g_pPacketBufferManager) {
        g_pPacketBufferManager = new CPacketBufferManager();
        g_pPacketBufferManager->fn_vInit();
    }
    if (!g_pConnectionBufferList) {
        g_pConnectionBufferList = new CBufferFreeList();
        g_pConnectionBufferList->fn_vInit();
    }
}

void fn_vDeleteNetBuffers() {
    delete g_pConnectionBufferList;
    g_pConnectionBufferList = nullptr;
    delete g_pPacketBufferManager;
    g_pPacketBufferManager = nullptr;
}
