// This node's place in the overlay of a channel's viewers: the partial view (the
// peers it sends to) and the in-view (the peers that keep it in theirs). A forwarded
// subscription is kept with probability 1 / (1 + partial view size), else passed on
// to one random member; a leaving node hands each in-view member a replacement.
// Both views are bounded, so a peer flooding subscriptions cannot grow them freely.
#pragma once

#include "GossipWire.h"
#include "PeerAddress.h"

#include <cstdint>
#include <mutex>
#include <vector>

// Members a view holds at most.
inline constexpr size_t GOSSIP_VIEW_MAX = 128;

// The random draw of a forwarded subscription: seeded with the time in whole
// seconds, so that two draws within one second are equal.
[[nodiscard]] uint32_t fn_nGossipDraw(int64_t seconds);
// Whether a draw keeps a subscription in a partial view of `size` members.
[[nodiscard]] bool fn_bGossipKeeps(uint32_t draw, size_t size);

struct GossipSend {
    PeerAddress cTo;
    GossipMessageType eType = GOSSIP_HEARTBEAT;
    PeerAddress cAddress;
    // For UnsubscribeReplace only.
    PeerAddress cReplacement;
};

class GossipViews {
public:
    explicit GossipViews(PeerAddress self) : m_cSelf(std::move(self)) {}

    // Subscribe(S): a forwarded subscription for every partial view member.
    [[nodiscard]] std::vector<GossipSend> OnSubscribe(const PeerAddress& subscriber);
    // ForwardedSubscription(S) with the draws taken now (`draw`) and for the forward
    // (`forwardDraw`): either S joins the partial view and is sent Accepted, or the
    // subscription goes on to one member; nothing with an empty partial view.
    [[nodiscard]] std::vector<GossipSend>
    OnForwardedSubscription(const PeerAddress& subscriber, uint32_t draw, uint32_t forwardDraw);
    void OnAccepted(const PeerAddress& peer);
    void OnUnsubscribe(const PeerAddress& peer);
    void OnUnsubscribeReplace(const PeerAddress& leaving, const PeerAddress& replacement);
    // A connection closed: the peer leaves both views.
    void OnClosed(const PeerAddress& peer);
    // What a leaving node sends: UnsubscribeReplace to in-view members 0 ... n - 2 with
    // partial view member i mod m (none when m is 0), Unsubscribe to the rest.
    [[nodiscard]] std::vector<GossipSend> LeavingMessages();

    std::vector<PeerAddress> GetPartialView();
    std::vector<PeerAddress> GetInView();
    // Adds to the partial view unless it is this node, known or the view is full.
    bool AddToPartialView(const PeerAddress& peer);
    // Moves the first partial view member to the end and returns it; false when empty.
    [[nodiscard]] bool RotatePartialView(PeerAddress& first);
    // This node's address, known once the listener registered the engine.
    void SetSelf(const PeerAddress& self);

private:
    static bool fn_bAdd(std::vector<PeerAddress>& view, const PeerAddress& peer);

    PeerAddress m_cSelf; // under m_mx
    std::mutex m_mx;
    std::vector<PeerAddress> m_vInView;
    std::vector<PeerAddress> m_vPartialView;
};
