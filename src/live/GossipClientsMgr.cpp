/*
 * Runs the gossip overlay's connections and its periodic upkeep on top of the connection pool.
 * Messages decoded by GossipClient reach OnMessage, which turns them into calls on GossipViews.
 * The send lists the views return become payloads in fn_vSendAll and are delivered by fn_vSendTo,
 * which reuses an open connection to the target or dials a new one. fn_bOnTimer joins through a
 * tracker contact, renews the subscription after a silence and sends heartbeats. The heartbeat
 * times are atomics because OnMessage runs on the read thread.
 */
#include "GossipClientsMgr.h"

#include "CByteBuffer.h"
#include "CTimeService.h"
#include "GossipClient.h"
#include "GossipEngine.h"
#include "ModuleMediatorInterface.h"

namespace {
// Returns an empty string when the address cannot be encoded. The message is still sent, with that
// empty record as its payload.
std::string fn_sRecord(const PeerAddress& address) {
    CByteBuffer out;
    if (!fn_bWriteGossipAddress(out, address))
        return std::string();
    return std::string(reinterpret_cast<const char*>(out.fn_pData()), out.fn_nLength());
}
} // namespace

GossipClientsMgr::GossipClientsMgr(CNetEngine* socketEngine, GossipEngine* engine)
    : CConnectionsPool(socketEngine), m_pEngine(engine), m_cViews(engine->GetOwnAddress()),
      m_pTime(CTimeService::fn_pGet()) {
    m_nLastHeartbeatReceived = fn_nNowSeconds();
    m_nLastHeartbeatSent = fn_nNowSeconds();
}

GossipClientsMgr::~GossipClientsMgr() {
    // The leaving messages only reach the connections' buffers and queues: the socket
    // engine is stopped by now, and the connections go without being flushed.
    fn_vSendAll(m_cViews.LeavingMessages());
    fn_vDestroyConnections();
}

int64_t GossipClientsMgr::fn_nNowSeconds() {
    return m_pTime->fn_nGetMillis() / 1000;
}

CConnection* GossipClientsMgr::fn_pCreateConnection() {
    return new GossipClient(this);
}

void GossipClientsMgr::fn_vSendTo(const PeerAddress& to, uint8_t type, const std::string& payload) {
    // Messages addressed to this node itself or to port 0 are dropped.
    if (to == m_pEngine->GetOwnAddress() || to.usPort == 0)
        return;
    GossipClient* open = nullptr;
    fn_vForEachConnection([&](CConnection* connection) {
        auto* client = static_cast<GossipClient*>(connection);
        // Only the first open connection whose reported peer address matches is used; connections
        // that are not open are passed over.
        if (!open && client->fn_bIsOpen() && client->GetPeerAddress() == to)
            open = client;
    });
    if (open) {
        open->Send(type, payload);
        return;
    }
    auto* client = static_cast<GossipClient*>(fn_pCreateConnection());
    client->SetPeerAddress(to);
    // Queued first: the connect may complete at once.
    client->Send(type, payload);
    // When the connect fails, the new connection and the message queued in it are discarded.
    if (!client->fn_bConnect(to.sAddress.c_str(), to.usPort)) {
        client->fn_vDestroy();
        return;
    }
    fn_vAddConnection(client);
}

void GossipClientsMgr::fn_vSendAll(const std::vector<GossipSend>& sends) {
    for (const GossipSend& send : sends) {
        std::string payload = fn_sRecord(send.cAddress);
        // An UNSUBSCRIBE_REPLACE payload carries two address records, the leaving address and then
        // its replacement, in the order fn_bReadGossipAddressPair reads them.
        if (send.eType == GOSSIP_UNSUBSCRIBE_REPLACE)
            payload += fn_sRecord(send.cReplacement);
        fn_vSendTo(send.cTo, send.eType, payload);
    }
}

void GossipClientsMgr::OnMessage(GossipClient* from, uint8_t type, const uint8_t* payload,
                                 size_t length) {
    (void)from;
    PeerAddress first, second;
    // Messages whose payload does not read as an address are ignored, and so are unknown types.
    switch (type) {
    case GOSSIP_SUBSCRIBE:
        if (fn_bReadGossipAddress(payload, length, first))
            fn_vSendAll(m_cViews.OnSubscribe(first));
        break;
    case GOSSIP_FORWARDED_SUBSCRIPTION:
        if (fn_bReadGossipAddress(payload, length, first)) {
            // Both draws are computed from the same second, so they carry the same value.
            const int64_t now = fn_nNowSeconds();
            fn_vSendAll(
                m_cViews.OnForwardedSubscription(first, fn_nGossipDraw(now), fn_nGossipDraw(now)));
        }
        break;
    case GOSSIP_ACCEPTED:
        if (fn_bReadGossipAddress(payload, length, first))
            m_cViews.OnAccepted(first);
        break;
    case GOSSIP_UNSUBSCRIBE:
        if (fn_bReadGossipAddress(payload, length, first))
            m_cViews.OnUnsubscribe(first);
        break;
    case GOSSIP_UNSUBSCRIBE_REPLACE:
        if (fn_bReadGossipAddressPair(payload, length, first, second))
            m_cViews.OnUnsubscribeReplace(first, second);
        break;
    case GOSSIP_HEARTBEAT:
        // A heartbeat from any connection resets the silence timer that fn_bOnTimer checks.
        m_nLastHeartbeatReceived = fn_nNowSeconds();
        break;
    default:
        break;
    }
}

void GossipClientsMgr::OnClosed(const PeerAddress& peer) {
    m_cViews.OnClosed(peer);
}

bool GossipClientsMgr::fn_bOnTimer() {
    // Once stopping, the overlay upkeep and the pass sleep are skipped.
    if (m_bStop.load())
        return CConnectionsPool::fn_bOnTimer();
    const PeerAddress self = m_pEngine->GetOwnAddress();
    // Self is refreshed from the engine's listener address on every pass.
    m_cViews.SetSelf(self);
    const int64_t now = fn_nNowSeconds();
    if (m_bJoining.load()) {
        // The first pass fetches up to GOSSIP_CONTACTS_MAX tracker peers other than self. If the
        // tracker returns none, the list stays empty and the next pass asks again.
        if (m_vContacts.empty()) {
            std::vector<PeerAddress> found;
            m_pEngine->GetMediator()->AppendTrackerPeers(found);
            for (const PeerAddress& peer : found) {
                if (m_vContacts.size() < GOSSIP_CONTACTS_MAX && !(peer == self))
                    m_vContacts.push_back(peer);
            }
        } else {
            const PeerAddress contact = m_vContacts.front();
            m_vContacts.erase(m_vContacts.begin());
            m_vContacts.push_back(contact);
            // The Accepted below tells the contact it is in this node's partial view,
            // so it is put there: without it no partial view would ever start.
            (void)m_cViews.AddToPartialView(contact);
            fn_vSendTo(contact, GOSSIP_SUBSCRIBE, fn_sRecord(self));
            fn_vSendTo(contact, GOSSIP_ACCEPTED, fn_sRecord(self));
            // Joining ends after a single contact has been sent to, whether or not it answers.
            m_bJoining = false;
        }
    } else {
        PeerAddress first;
        // The renewal repeats on every pass until a heartbeat comes.
        if (now - m_nLastHeartbeatReceived.load() > GOSSIP_SILENCE_LIMIT_S &&
            m_cViews.RotatePartialView(first))
            fn_vSendTo(first, GOSSIP_SUBSCRIBE, fn_sRecord(self));
        // Example: with the last heartbeat received at second 100, second 161 gives 61 > 60 and
        // triggers a renewal. Heartbeats go out once more than 40 seconds have passed since the
        // last round. The round is stamped even when the partial view is empty.
        if (now - m_nLastHeartbeatSent.load() > GOSSIP_HEARTBEAT_PERIOD_S) {
            for (const PeerAddress& member : m_cViews.GetPartialView())
                fn_vSendTo(member, GOSSIP_HEARTBEAT, std::string());
            m_nLastHeartbeatSent = now;
        }
    }
    // Each pass sleeps 30 ms before the pool's own timer work.
    m_pTime->fn_vSleep(GOSSIP_PASS_SLEEP_US);
    return CConnectionsPool::fn_bOnTimer();
}
