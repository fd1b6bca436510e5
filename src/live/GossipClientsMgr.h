// The gossip connections and the overlay's upkeep: joining once through a contact
// from the tracker, renewing the subscription when heartbeats stop coming, sending
// heartbeats to the partial view, and on destruction the leaving messages.
#pragma once

#include "CConnectionsPool.h"
#include "GossipViews.h"
#include "PeerAddress.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CTimeService;
class GossipClient;
class GossipEngine;

inline constexpr int64_t GOSSIP_HEARTBEAT_PERIOD_S = 40;
inline constexpr int64_t GOSSIP_SILENCE_LIMIT_S = 60;
inline constexpr int64_t GOSSIP_PASS_SLEEP_US = 30000;
// Contacts kept from the tracker at most.
inline constexpr size_t GOSSIP_CONTACTS_MAX = 200;

class GossipClientsMgr : public CConnectionsPool {
public:
    GossipClientsMgr(CNetEngine* socketEngine, GossipEngine* engine);
    ~GossipClientsMgr() override;

    bool fn_bOnTimer() override;
    CConnection* fn_pCreateConnection() override;

    // A received message (read thread).
    void OnMessage(GossipClient* from, uint8_t type, const uint8_t* payload, size_t length);
    void OnClosed(const PeerAddress& peer);
    bool IsJoining() const { return m_bJoining.load(); }
    GossipViews& GetViews() { return m_cViews; }

private:
    // Sends to `to` through an open connection to it, or a new one; nothing to this
    // node itself.
    void fn_vSendTo(const PeerAddress& to, uint8_t type, const std::string& payload);
    void fn_vSendAll(const std::vector<GossipSend>& sends);
    int64_t fn_nNowSeconds();

    GossipEngine* m_pEngine;
    // Touched by the periodic pass only.
    std::vector<PeerAddress> m_vContacts;
    GossipViews m_cViews;
    std::atomic<bool> m_bJoining{true};
    std::atomic<int64_t> m_nLastHeartbeatReceived;
    std::atomic<int64_t> m_nLastHeartbeatSent;
    CTimeService* m_pTime;
};
