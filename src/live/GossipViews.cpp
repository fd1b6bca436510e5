/*
 * Keeps the overlay's two membership lists under one mutex. The partial view holds the peers this
 * node sends to and heartbeats. The in-view holds the peers whose Accepted messages said this node
 * is in their partial view. Each event method updates the lists and returns the messages to send
 * as GossipSend entries rather than sending them itself.
 */
#include "GossipViews.h"

#include <algorithm>
#include <random>

uint32_t fn_nGossipDraw(int64_t seconds) {
    // The same second always yields the same value, because the generator is freshly seeded with
    // it and only its first output is taken.
    std::minstd_rand generator(static_cast<uint32_t>(seconds));
    return static_cast<uint32_t>(generator());
}

bool fn_bGossipKeeps(uint32_t draw, size_t size) {
    // The threshold uses integer division. Size 0 always keeps, size 1 keeps for draws ending
    // 00-49, size 3 for 00-24, and from size 100 on nothing is kept. Example: draw 1234 with size
    // 3 gives 34, not below 25, so the subscription is forwarded instead.
    return draw % 100 < 100 / (size + 1);
}

bool GossipViews::fn_bAdd(std::vector<PeerAddress>& view, const PeerAddress& peer) {
    // A full view (GOSSIP_VIEW_MAX) rejects the peer, and so does a duplicate.
    if (view.size() >= GOSSIP_VIEW_MAX || std::find(view.begin(), view.end(), peer) != view.end())
        return false;
    view.push_back(peer);
    return true;
}

bool GossipViews::AddToPartialView(const PeerAddress& peer) {
    std::lock_guard<std::mutex> guard(m_mx);
    return !(peer == m_cSelf) && fn_bAdd(m_vPartialView, peer);
}

std::vector<GossipSend> GossipViews::OnSubscribe(const PeerAddress& subscriber) {
    std::lock_guard<std::mutex> guard(m_mx);
    std::vector<GossipSend> sends;
    // Every partial view member gets a forwarded copy. With an empty view, the subscriber is
    // forwarded nowhere.
    for (const PeerAddress& member : m_vPartialView)
        sends.push_back({member, GOSSIP_FORWARDED_SUBSCRIPTION, subscriber, {}});
    return sends;
}

std::vector<GossipSend> GossipViews::OnForwardedSubscription(const PeerAddress& subscriber,
                                                             uint32_t draw, uint32_t forwardDraw) {
    std::lock_guard<std::mutex> guard(m_mx);
    const bool known =
        std::find(m_vPartialView.begin(), m_vPartialView.end(), subscriber) != m_vPartialView.end();
    if (fn_bGossipKeeps(draw, m_vPartialView.size()) && !(subscriber == m_cSelf) && !known &&
        fn_bAdd(m_vPartialView, subscriber))
        return {{subscriber, GOSSIP_ACCEPTED, m_cSelf, {}}};
    if (m_vPartialView.empty())
        return {};
    // A subscription that is not kept goes on to one member, picked by forwardDraw modulo the view
    // size. With an empty view, it stops here.
    const PeerAddress& next = m_vPartialView[forwardDraw % m_vPartialView.size()];
    return {{next, GOSSIP_FORWARDED_SUBSCRIPTION, subscriber, {}}};
}

void GossipViews::OnAccepted(const PeerAddress& peer) {
    std::lock_guard<std::mutex> guard(m_mx);
    if (!(peer == m_cSelf))
        fn_bAdd(m_vInView, peer);
}

void GossipViews::OnUnsubscribe(const PeerAddress& peer) {
    std::lock_guard<std::mutex> guard(m_mx);
    std::erase(m_vInView, peer);
}

void GossipViews::OnUnsubscribeReplace(const PeerAddress& leaving, const PeerAddress& replacement) {
    std::lock_guard<std::mutex> guard(m_mx);
    std::erase(m_vPartialView, leaving);
    if (!(replacement == m_cSelf))
        fn_bAdd(m_vPartialView, replacement);
}

void GossipViews::OnClosed(const PeerAddress& peer) {
    std::lock_guard<std::mutex> guard(m_mx);
    std::erase(m_vInView, peer);
    std::erase(m_vPartialView, peer);
}

std::vector<GossipSend> GossipViews::LeavingMessages() {
    std::lock_guard<std::mutex> guard(m_mx);
    std::vector<GossipSend> sends;
    const size_t n = m_vInView.size();
    const size_t m = m_vPartialView.size();
    // Every in-view member but the last is told of the leave along with a replacement from the
    // partial view, cycling through it when the in-view is longer. The last member gets a plain
    // Unsubscribe. Example: with an in-view of 3 and a partial view of 2, the replacements are p0
    // and p1, then the third member gets Unsubscribe. With an empty partial view, only the last
    // member hears of the leave.
    for (size_t i = 0; i + 1 < n && m > 0; ++i)
        sends.push_back({m_vInView[i], GOSSIP_UNSUBSCRIBE_REPLACE, m_cSelf, m_vPartialView[i % m]});
    for (size_t i = n > 0 ? n - 1 : 0; i < n; ++i)
        sends.push_back({m_vInView[i], GOSSIP_UNSUBSCRIBE, m_cSelf, {}});
    return sends;
}

std::vector<PeerAddress> GossipViews::GetPartialView() {
    std::lock_guard<std::mutex> guard(m_mx);
    return m_vPartialView;
}

std::vector<PeerAddress> GossipViews::GetInView() {
    std::lock_guard<std::mutex> guard(m_mx);
    return m_vInView;
}

bool GossipViews::RotatePartialView(PeerAddress& first) {
    std::lock_guard<std::mutex> guard(m_mx);
    if (m_vPartialView.empty())
        return false;
    // Moves the first member to the back and reports it, so repeated calls cycle through the whole
    // view.
    std::rotate(m_vPartialView.begin(), m_vPartialView.begin() + 1, m_vPartialView.end());
    first = m_vPartialView.back();
    return true;
}

void GossipViews::SetSelf(const PeerAddress& self) {
    std::lock_guard<std::mutex> guard(m_mx);
    m_cSelf = self;
}
