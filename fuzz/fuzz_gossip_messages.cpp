// Cuts gossip messages off the input as a gossip connection does and applies each to
// a node's views; readers stay within the message and the views stay bounded.
#include "DiveWire.h"
#include "FuzzCheck.h"
#include "GossipViews.h"
#include "GossipWire.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GossipViews views(PeerAddress{"127.0.0.1", 5656});
    size_t at = 0;
    while (at < size) {
        const DiveFrame frame = fn_cReadDiveFrame(data + at, size - at);
        if (frame.eStatus != DIVE_FRAME_COMPLETE)
            break;
        check(frame.nTotal <= size - at);
        const uint8_t* payload = data + at + frame.nPayloadOffset;
        const size_t length = frame.nPayloadLength;
        PeerAddress first, second;
        switch (frame.nType) {
        case GOSSIP_SUBSCRIBE:
            if (fn_bReadGossipAddress(payload, length, first))
                check(views.OnSubscribe(first).size() <= GOSSIP_VIEW_MAX);
            break;
        case GOSSIP_FORWARDED_SUBSCRIPTION:
            if (fn_bReadGossipAddress(payload, length, first))
                check(views.OnForwardedSubscription(first, payload[0], payload[1]).size() <= 1);
            break;
        case GOSSIP_ACCEPTED:
            if (fn_bReadGossipAddress(payload, length, first))
                views.OnAccepted(first);
            break;
        case GOSSIP_UNSUBSCRIBE:
            if (fn_bReadGossipAddress(payload, length, first))
                views.OnUnsubscribe(first);
            break;
        case GOSSIP_UNSUBSCRIBE_REPLACE:
            if (fn_bReadGossipAddressPair(payload, length, first, second))
                views.OnUnsubscribeReplace(first, second);
            break;
        default:
            break;
        }
        // first stays empty for other message types or failed reads, so this check bites only on
        // addresses that were actually read.
        check(first.sAddress.size() <= GOSSIP_ADDRESS_TEXT);
        at += frame.nTotal;
    }
    // After all messages, both views must stay within GOSSIP_VIEW_MAX; the leaving messages are
    // then built once to exercise that path.
    check(views.GetPartialView().size() <= GOSSIP_VIEW_MAX);
    check(views.GetInView().size() <= GOSSIP_VIEW_MAX);
    (void)views.LeavingMessages();
    return 0;
}
