// The engine that keeps this node in the overlay of a channel's viewers. It takes
// every incoming connection that opens with the GOSSIP handshake and owns the pool
// of gossip connections, which keeps the views.
#pragma once

#include "CProtocol.h"
#include "PeerAddress.h"

#include <memory>

class CNetEngine;
class GossipClientsMgr;
class ModuleMediatorInterface;

class GossipEngine : public CProtocol {
public:
    GossipEngine(CNetEngine* engine, ModuleMediatorInterface* mediator);
    ~GossipEngine() override;

    CConnection* fn_bOfferConnection(CConnection* pending) override;

    // The listener's address and port: how peers reach this node.
    PeerAddress GetOwnAddress();
    CNetEngine* GetSocketEngine() const { return m_pEngine; }
    ModuleMediatorInterface* GetMediator() const { return m_pMediator; }
    GossipClientsMgr& GetPool() { return *m_pPool; }

private:
    CNetEngine* m_pEngine;
    ModuleMediatorInterface* m_pMediator;
    std::unique_ptr<GossipClientsMgr> m_pPool;
};
