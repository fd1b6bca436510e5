/*
 * Registers the gossip protocol with the network engine. It owns the pool of gossip connections
 * and claims incoming connections that begin with the gossip handshake bytes.
 */
#include "GossipEngine.h"

#include "GossipClientsMgr.h"
#include "GossipWire.h"

namespace {
// Length 7, type GossipHandshake, "GOSSIP".
constexpr uint8_t HANDSHAKE[GOSSIP_HANDSHAKE_SIZE] = {0,   0,   0,   7,  GOSSIP_HANDSHAKE, 'G', 'O',
                                                      'S', 'S', 'I', 'P'};
} // namespace

GossipEngine::GossipEngine(CNetEngine* engine, ModuleMediatorInterface* mediator)
    : m_pEngine(engine), m_pMediator(mediator),
      m_pPool(std::make_unique<GossipClientsMgr>(engine, this)) {}

GossipEngine::~GossipEngine() {
    // Resetting here destroys the pool while every member of this engine is still alive. The
    // pool's destructor sends leaving messages that call back into GetOwnAddress.
    m_pPool.reset();
}

CConnection* GossipEngine::fn_bOfferConnection(CConnection* pending) {
    return fn_pTakeOverIfOpening(pending, HANDSHAKE, sizeof(HANDSHAKE), true, m_pPool.get());
}

PeerAddress GossipEngine::GetOwnAddress() {
    return PeerAddress{fn_sLocalAddress(), fn_usLocalPort()};
}
