// The gossip overlay: address records, acceptance of forwarded subscriptions and the
// messages of a leaving node.
#include "CByteBuffer.h"
#include "GossipClientsMgr.h"
#include "GossipEngine.h"
#include "GossipViews.h"
#include "GossipWire.h"
#include "LiveTestSupport.h"
#include "TestWait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Peers differ only in the last octet: 1 to 9 serve as subscribers and in-view peers, and 51
// upward as partial-view members.
PeerAddress at(int host) {
    return PeerAddress{"10.0.0." + std::to_string(host), 7000};
}

// The node's own address: it owns every GossipViews and is named as sender in its accepted and
// leaving messages.
const PeerAddress SELF{"10.0.0.100", 7000};
} // namespace

// The 'a' case below shows a 64-byte address field, and the port follows it at offsets 64 and 65,
// low byte first, so 0x1234 is written as 0x34 then 0x12.
TEST(GossipWire, AddressRecordsWriteThePortLowByteFirst) {
    CByteBuffer out;
    ASSERT_TRUE(fn_bWriteGossipAddress(out, PeerAddress{"127.0.0.1", 0x1234}));
    ASSERT_EQ(out.fn_nLength(), GOSSIP_ADDRESS_RECORD);
    EXPECT_EQ(out.fn_pData()[64], 0x34);
    EXPECT_EQ(out.fn_pData()[65], 0x12);
    PeerAddress read;
    ASSERT_TRUE(fn_bReadGossipAddress(out.fn_pData(), out.fn_nLength(), read));
    EXPECT_EQ(read, (PeerAddress{"127.0.0.1", 0x1234}));
    // A buffer one byte short of a full record is refused.
    EXPECT_FALSE(fn_bReadGossipAddress(out.fn_pData(), out.fn_nLength() - 1, read));

    const std::vector<uint8_t> empty(GOSSIP_ADDRESS_RECORD, 0);
    ASSERT_TRUE(fn_bReadGossipAddress(empty.data(), empty.size(), read));
    EXPECT_EQ(read.sAddress, "0.0.0.0");
    // Sixty-four non-zero bytes with no terminator give a 64-character address, cut at the end of
    // its field.
    const std::vector<uint8_t> full(GOSSIP_ADDRESS_RECORD, 'a');
    ASSERT_TRUE(fn_bReadGossipAddress(full.data(), full.size(), read));
    EXPECT_EQ(read.sAddress.size(), 64u);

    PeerAddress first, second;
    // A pair needs two records, so the length of one record fails.
    EXPECT_FALSE(fn_bReadGossipAddressPair(out.fn_pData(), out.fn_nLength(), first, second));
}

// The expected values fit one rule: keep when the draw modulo 100 is below 100 / (size + 1),
// truncated. Size 3 gives 25, so 24 keeps, 25 does not and 124 acts as 24. Size 100 gives 0, so
// nothing keeps. Size 0 gives 100, so every draw keeps.
TEST(GossipAcceptance, KeepsWithProbabilityOneOverSizePlusOne) {
    struct Case {
        uint32_t draw;
        size_t size;
        bool keeps;
    };
    const std::vector<Case> cases = {
        {99, 0, true}, {0, 0, true},   {24, 3, true}, {25, 3, false}, {124, 3, true},
        {49, 1, true}, {50, 1, false}, {0, 99, true}, {1, 99, false}, {0, 100, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fn_bGossipKeeps(c.draw, c.size), c.keeps) << c.draw << " of " << c.size;
    // The draw depends only on its argument.
    EXPECT_EQ(fn_nGossipDraw(1700000000), fn_nGossipDraw(1700000000))
        << "draws within one second are equal";
}

// An empty partial view keeps at(1), answers it with GOSSIP_ACCEPTED naming SELF and makes it
// member 0; at(2) and at(3) then bring the view to three members.
TEST(GossipViews, ForwardedSubscriptionsJoinOrMoveOn) {
    GossipViews views(SELF);
    std::vector<GossipSend> sends = views.OnForwardedSubscription(at(1), 99, 0);
    ASSERT_EQ(sends.size(), 1u) << "an empty partial view keeps every subscription";
    EXPECT_EQ(sends[0].eType, GOSSIP_ACCEPTED);
    EXPECT_EQ(sends[0].cTo, at(1));
    EXPECT_EQ(sends[0].cAddress, SELF);
    ASSERT_TRUE(views.AddToPartialView(at(2)));
    ASSERT_TRUE(views.AddToPartialView(at(3)));

    struct Case {
        const char* name;
        PeerAddress subscriber;
        uint32_t draw;
        GossipMessageType type;
        PeerAddress to;
    };
    // Traced in order: 24 is below the three-member bound of 25, so at(4) joins. 25 exceeds the
    // four-member bound of 20. SELF and the known at(2) are forwarded even at draw 0.
    const std::vector<Case> cases = {
        {"draw below 25 with three members", at(4), 24, GOSSIP_ACCEPTED, at(4)},
        {"draw of 25 with four members is forwarded", at(5), 25, GOSSIP_FORWARDED_SUBSCRIPTION,
         at(1)},
        {"this node itself is forwarded", SELF, 0, GOSSIP_FORWARDED_SUBSCRIPTION, at(1)},
        {"a known member is forwarded", at(2), 0, GOSSIP_FORWARDED_SUBSCRIPTION, at(1)},
    };
    for (const Case& c : cases) {
        // The third argument chooses the forwarding target: 4 modulo four members is index 0,
        // which is at(1).
        sends = views.OnForwardedSubscription(c.subscriber, c.draw, 4);
        ASSERT_EQ(sends.size(), 1u) << c.name;
        EXPECT_EQ(sends[0].eType, c.type) << c.name;
        EXPECT_EQ(sends[0].cTo, c.to) << c.name << ": forward draw 4 mod 4 picks member 0";
    }
    EXPECT_EQ(views.GetPartialView().size(), 4u);
    // A direct subscription is forwarded to all four members, each message carrying the
    // subscriber's address.
    sends = views.OnSubscribe(at(9));
    ASSERT_EQ(sends.size(), 4u);
    for (const GossipSend& send : sends) {
        EXPECT_EQ(send.eType, GOSSIP_FORWARDED_SUBSCRIPTION);
        EXPECT_EQ(send.cAddress, at(9));
    }
}

// The 300 peers differ by port. The in-view fills exactly to its cap, while the partial view is
// only checked to stay under it, since the keep bound also falls as the view grows.
TEST(GossipViews, ViewsStayBounded) {
    GossipViews views(SELF);
    for (int i = 0; i < 300; ++i) {
        (void)views.OnForwardedSubscription(PeerAddress{"10.1.0.1", static_cast<uint16_t>(i)}, 0,
                                            0);
        views.OnAccepted(PeerAddress{"10.2.0.1", static_cast<uint16_t>(i)});
    }
    EXPECT_LE(views.GetPartialView().size(), GOSSIP_VIEW_MAX);
    EXPECT_EQ(views.GetInView().size(), GOSSIP_VIEW_MAX);
}

// A replacement equal to SELF only removes the leaver; with at(2) as the replacement, at(2) takes
// at(1)'s place.
TEST(GossipViews, UnsubscribeAndReplace) {
    GossipViews views(SELF);
    ASSERT_TRUE(views.AddToPartialView(at(1)));
    views.OnUnsubscribeReplace(at(1), SELF);
    EXPECT_TRUE(views.GetPartialView().empty()) << "naming this node only removes the leaver";
    ASSERT_TRUE(views.AddToPartialView(at(1)));
    views.OnUnsubscribeReplace(at(1), at(2));
    EXPECT_EQ(views.GetPartialView(), std::vector<PeerAddress>{at(2)});
    // A repeated accept and an accept of SELF add nothing, so the in-view holds just at(3).
    views.OnAccepted(at(3));
    views.OnAccepted(at(3));
    views.OnAccepted(SELF);
    EXPECT_EQ(views.GetInView(), std::vector<PeerAddress>{at(3)});
    views.OnUnsubscribe(at(3));
    EXPECT_TRUE(views.GetInView().empty());
    views.OnAccepted(at(2));
    // A close removes at(2) from both views: from the partial view, where the replacement above
    // put it, and from the in-view, where the line before put it.
    views.OnClosed(at(2));
    EXPECT_TRUE(views.GetInView().empty());
    EXPECT_TRUE(views.GetPartialView().empty());
}

// In order, every in-view member but the last gets GOSSIP_UNSUBSCRIBE_REPLACE naming partial-view
// members in turn, wrapping around, and the last gets GOSSIP_UNSUBSCRIBE. With no partial view
// only the last member hears; with no in-view nobody does.
TEST(GossipViews, LeavingMessages) {
    struct Case {
        const char* name;
        int inView;
        int partialView;
        std::vector<GossipSend> expected;
    };
    // The 'replacements wrap' case traces 4 members and 2 replacements: at(51), at(52), then
    // at(51) again, and the plain unsubscribe goes to at(4).
    const std::vector<Case> cases = {
        {"one in-view member", 1, 2, {{at(1), GOSSIP_UNSUBSCRIBE, SELF, {}}}},
        {"three and two",
         3,
         2,
         {{at(1), GOSSIP_UNSUBSCRIBE_REPLACE, SELF, at(51)},
          {at(2), GOSSIP_UNSUBSCRIBE_REPLACE, SELF, at(52)},
          {at(3), GOSSIP_UNSUBSCRIBE, SELF, {}}}},
        {"no partial view", 3, 0, {{at(3), GOSSIP_UNSUBSCRIBE, SELF, {}}}},
        {"no in-view", 0, 2, {}},
        {"replacements wrap",
         4,
         2,
         {{at(1), GOSSIP_UNSUBSCRIBE_REPLACE, SELF, at(51)},
          {at(2), GOSSIP_UNSUBSCRIBE_REPLACE, SELF, at(52)},
          {at(3), GOSSIP_UNSUBSCRIBE_REPLACE, SELF, at(51)},
          {at(4), GOSSIP_UNSUBSCRIBE, SELF, {}}}},
    };
    for (const Case& c : cases) {
        GossipViews views(SELF);
        for (int i = 1; i <= c.inView; ++i)
            views.OnAccepted(at(i));
        for (int i = 1; i <= c.partialView; ++i)
            ASSERT_TRUE(views.AddToPartialView(at(50 + i)));
        const std::vector<GossipSend> sends = views.LeavingMessages();
        ASSERT_EQ(sends.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < sends.size(); ++i) {
            EXPECT_EQ(sends[i].cTo, c.expected[i].cTo) << c.name << " " << i;
            EXPECT_EQ(sends[i].eType, c.expected[i].eType) << c.name << " " << i;
            EXPECT_EQ(sends[i].cAddress, SELF) << c.name << " " << i;
            EXPECT_EQ(sends[i].cReplacement, c.expected[i].cReplacement) << c.name << " " << i;
        }
    }
}

// Only the newcomer's tracker lists a peer, so the newcomer subscribes through the contact. The
// contact has no contacts of its own and stays joining.
TEST(GossipOverlay, ANewcomerSubscribesThroughItsContact) {
    const std::string id(20, '\x17');
    LiveChannelSettings settings;
    settings.eRole = CHANNEL_ROLE_VIEWER;
    settings.sId = id;
    lt::MediatorRig contact;
    ASSERT_TRUE(contact.listener.fn_bStart());
    ASSERT_TRUE(contact.startChannel(settings));
    PeerAddress contactAddress;
    contact.listener.fn_vGetLocalAddress(contactAddress.sAddress, contactAddress.usPort);
    // Only the port comes from the listener; every compared address uses the loopback host.
    contactAddress.sAddress = "127.0.0.1";

    lt::MediatorRig newcomer;
    ASSERT_TRUE(newcomer.listener.fn_bStart());
    newcomer.tracker.setPeers(id, {contactAddress});
    ASSERT_TRUE(newcomer.startChannel(settings));
    PeerAddress newcomerAddress;
    newcomer.listener.fn_vGetLocalAddress(newcomerAddress.sAddress, newcomerAddress.usPort);
    newcomerAddress.sAddress = "127.0.0.1";

    // Modules come back through the base type; the cast reaches the pool and its views.
    auto* joined = dynamic_cast<GossipEngine*>(newcomer.mediator.GetModule("GOSSIP"));
    auto* known = dynamic_cast<GossipEngine*>(contact.mediator.GetModule("GOSSIP"));
    ASSERT_NE(joined, nullptr);
    ASSERT_NE(known, nullptr);
    ASSERT_TRUE(fn_bWaitFor([&] { return !joined->GetPool().IsJoining(); }));
    EXPECT_EQ(joined->GetPool().GetViews().GetPartialView(),
              std::vector<PeerAddress>{contactAddress});
    // On failure the message prints the in-view size and the newcomer's own address, to show an
    // address mismatch.
    ASSERT_TRUE(fn_bWaitFor([&] {
        return known->GetPool().GetViews().GetInView() == std::vector<PeerAddress>{newcomerAddress};
    })) << "the contact never took the newcomer into its in-view: "
        << known->GetPool().GetViews().GetInView().size() << " members, self "
        << joined->GetOwnAddress().sAddress << ":" << joined->GetOwnAddress().usPort;
    EXPECT_TRUE(known->GetPool().IsJoining()) << "the contact has no contacts of its own";

    // The contact goes: the newcomer's connection to it closes and it leaves the view.
    contact.mediator.Stop();
    contact.mediator.DestroyModules();
    EXPECT_TRUE(fn_bWaitFor([&] { return joined->GetPool().GetViews().GetPartialView().empty(); }));
}
