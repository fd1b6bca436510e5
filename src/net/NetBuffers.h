// The process-wide buffer lists: one packet manager for every packet and one free
// list for the receive and send buffers of every connection. Start-up creates them
// before any engine starts; shutdown deletes them after every engine stopped.
#pragma once

#include "CBufferFreeList.h"
#include "CPacketBufferManager.h"

extern CPacketBufferManager* g_pPacketBufferManager;
extern CBufferFreeList* g_pConnectionBufferList;

void fn_vCreateNetBuffers();
void fn_vDeleteNetBuffers();
