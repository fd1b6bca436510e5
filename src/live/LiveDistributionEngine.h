// The engine that moves a channel's packets between peers. Until it exchanges
// packets it declines every incoming connection and holds no per-channel state.
#pragma once

#include "CProtocol.h"

class CNetEngine;
class ModuleMediatorInterface;

class LiveDistributionEngine : public CProtocol {
public:
    LiveDistributionEngine(CNetEngine* engine, ModuleMediatorInterface* mediator)
        : m_pEngine(engine), m_pMediator(mediator) {}

    // Drops what the engine keeps about the channel that stopped.
    void ResetChannelState() {}
    CNetEngine* GetSocketEngine() const { return m_pEngine; }
    ModuleMediatorInterface* GetMediator() const { return m_pMediator; }

private:
    CNetEngine* m_pEngine;
    ModuleMediatorInterface* m_pMediator;
};
