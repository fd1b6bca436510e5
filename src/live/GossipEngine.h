// The engine that keeps this node in the overlay of a channel's viewers. Until it
// keeps views it declines every incoming connection.
#pragma once

#include "CProtocol.h"

class CNetEngine;
class ModuleMediatorInterface;

class GossipEngine : public CProtocol {
public:
    GossipEngine(CNetEngine* engine, ModuleMediatorInterface* mediator)
        : m_pEngine(engine), m_pMediator(mediator) {}

    CNetEngine* GetSocketEngine() const { return m_pEngine; }
    ModuleMediatorInterface* GetMediator() const { return m_pMediator; }

private:
    CNetEngine* m_pEngine;
    ModuleMediatorInterface* m_pMediator;
};
