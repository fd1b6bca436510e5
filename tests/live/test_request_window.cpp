// The request window, the quotas and the assignment of missing packets to peers.
#include "CByteBuffer.h"
#include "MaxFlow.h"
#include "RequestAssignment.h"
#include "RequestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
struct Delivered {
    std::vector<StreamPacket> vPackets;
    RequestWindow::PacketSink Sink() {
        return [this](const StreamPacket& packet) { vPackets.push_back(packet); };
    }
};

void store(RequestWindow& window, uint32_t seq) {
    const std::string payload = "p" + std::to_string(seq);
    (void)window.StorePacket(seq, static_cast<uint32_t>(payload.size()),
                             reinterpret_cast<const uint8_t*>(payload.data()),
                             static_cast<uint32_t>(payload.size()));
}

PeerAddress peer(const char* address, uint16_t port = 7000) {
    return PeerAddress{address, port};
}
} // namespace

// Blocks are 64 numbers wide, so MoveTo(320) lands on block 5 (320 / 64), which covers 320 to 383.
TEST(RequestWindow, AWholeBlockIsFlushedIntoThePacketWindow) {
    Delivered delivered;
    RequestWindow window(delivered.Sink());
    window.MoveTo(320);
    ASSERT_EQ(window.GetBlock(), 5u);
    // Stores 320 to 382, one short of the whole block, so the sink must not have been called yet.
    for (uint32_t seq = 320; seq < 383; ++seq)
        store(window, seq);
    EXPECT_TRUE(delivered.vPackets.empty());
    // The 64th packet completes block 5, and all 64 are flushed to the sink at once, in number
    // order.
    store(window, 383);
    ASSERT_EQ(delivered.vPackets.size(), 64u);
    for (uint32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(delivered.vPackets[i].GetSeq(), 320 + i);
        EXPECT_EQ(delivered.vPackets[i].GetKind(), STREAM_PACKET_DATA);
    }
    // The window moves past the flushed block: block 6, whose first number is 384 (6 * 64).
    EXPECT_EQ(window.GetBlock(), 6u);
    EXPECT_EQ(window.GetBase(), 384u);
    EXPECT_EQ(window.GetFlushedData(), 64u);
    EXPECT_EQ(window.GetFlushedStubs(), 0u);
}

// GetCompletions counts only blocks made whole by stored packets, and it is raised after the
// block's last packet has gone to the sink.
TEST(RequestWindow, CompletionsCountOnlyBlocksCompletedByAPacketOnceDelivered) {
    // The sink notes the count while each packet is delivered: a completion must not
    // show before its packets are all in the packet window.
    RequestWindow* seen = nullptr;
    std::vector<uint64_t> countsDuringDelivery;
    RequestWindow window(
        [&](const StreamPacket&) { countsDuringDelivery.push_back(seen->GetCompletions()); });
    seen = &window;
    window.MoveTo(320);
    EXPECT_EQ(window.GetCompletions(), 0u);
    for (uint32_t seq = 320; seq < 383; ++seq)
        store(window, seq);
    EXPECT_EQ(window.GetCompletions(), 0u) << "one packet short";
    store(window, 383);
    EXPECT_EQ(window.GetCompletions(), 1u);
    ASSERT_EQ(countsDuringDelivery.size(), 64u);
    // Even while the 64th packet is being delivered, the count still reads 0.
    EXPECT_EQ(countsDuringDelivery.back(), 0u) << "counted before the last packet was delivered";
    // A flush with stubs completes nothing a waiter waits for.
    window.FlushUpTo(window.GetBlock());
    // The block flushed just before this check had nothing stored, so it went out as stubs only
    // and leaves the count at 1.
    EXPECT_EQ(window.GetCompletions(), 1u);
}

// Only the even numbers of block 5 arrive, then all of block 6. Completing block 6 forces block 5
// out first, with a stub in each empty slot.
TEST(RequestWindow, ALaterBlockFlushesTheEarlierOneWithStubs) {
    Delivered delivered;
    RequestWindow window(delivered.Sink());
    window.MoveTo(320);
    for (uint32_t seq = 320; seq < 384; seq += 2)
        store(window, seq);
    for (uint32_t seq = 384; seq < 448; ++seq)
        store(window, seq);
    ASSERT_EQ(delivered.vPackets.size(), 128u);
    for (uint32_t i = 0; i < 128; ++i) {
        const StreamPacket& packet = delivered.vPackets[i];
        const uint32_t seq = 320 + i;
        EXPECT_EQ(packet.GetSeq(), seq);
        // The missing packets are the 32 odd numbers of block 5; every number from 384 on was
        // stored.
        const bool missing = seq < 384 && seq % 2 == 1;
        EXPECT_EQ(packet.GetKind(), missing ? STREAM_PACKET_STUB : STREAM_PACKET_DATA) << seq;
        // A stub has length 1. A data packet keeps the length store gave it, "p" plus the digits,
        // e.g. 4 for 320.
        EXPECT_EQ(packet.GetLength(), missing ? 1u : std::to_string(seq).size() + 1) << seq;
    }
    EXPECT_EQ(window.GetBlock(), 7u);
    // 32 stubs, and 32 even packets plus 64 of block 6 make 96 data packets.
    EXPECT_EQ(window.GetFlushedStubs(), 32u);
    EXPECT_EQ(window.GetFlushedData(), 96u);
}

// With base 320 the window holds [320, 448), 128 numbers, so 319 and 448 fall outside. 0xFFFFFFFF
// is also refused and does not wrap round to the start.
TEST(RequestWindow, KeepsOnlyNumbersInsideAndServesThem) {
    Delivered delivered;
    RequestWindow window(delivered.Sink());
    window.MoveTo(320);
    struct Case {
        uint32_t seq;
        StoreResult result;
    };
    for (const Case& c :
         {Case{319, STORE_OUTSIDE_WINDOW}, Case{320, STORE_KEPT}, Case{447, STORE_KEPT},
          Case{448, STORE_OUTSIDE_WINDOW}, Case{0xFFFFFFFFu, STORE_OUTSIDE_WINDOW}}) {
        const uint8_t byte = 'x';
        EXPECT_EQ(window.StorePacket(c.seq, 1, &byte, 1), c.result) << c.seq;
    }
    CByteBuffer writer;
    EXPECT_TRUE(window.ServePacket(447, writer));
    // Serving a 1-byte packet writes 9 bytes: 8 bytes ahead of the payload and the byte itself
    // (compare the 8 + 2 below).
    EXPECT_EQ(writer.fn_nLength(), 9u);
    EXPECT_FALSE(window.ServePacket(320 + 128, writer)) << "b + 128 lies outside";
    EXPECT_FALSE(window.ServePacket(321, writer)) << "not received";
    // GetText gives one character per slot, highest number first. '1' marks a received slot, and
    // only 320 and 447 were kept.
    const std::string text = window.GetText();
    ASSERT_EQ(text.size(), 128u);
    EXPECT_EQ(text.front(), '1') << "b + 127 comes first";
    EXPECT_EQ(text.back(), '1') << "b comes last";
    EXPECT_EQ(std::count(text.begin(), text.end(), '1'), 2);
}

// The declared length 2 is shorter than the 6 bytes given, and only 2 payload bytes come back when
// served.
TEST(RequestWindow, StoredPacketsNeverHoldMoreThanTheirLength) {
    Delivered delivered;
    RequestWindow window(delivered.Sink());
    window.MoveTo(0);
    const std::string bytes = "abcdef";
    ASSERT_EQ(window.StorePacket(0, 2, reinterpret_cast<const uint8_t*>(bytes.data()), 6),
              STORE_KEPT);
    CByteBuffer writer;
    ASSERT_TRUE(window.ServePacket(0, writer));
    EXPECT_EQ(writer.fn_nLength(), 8u + 2u);
}

TEST(RequestWindow, TracksRequestsPerSource) {
    Delivered delivered;
    RequestWindow window(delivered.Sink());
    window.MoveTo(640);
    // A freshly moved window has all 128 slots free.
    EXPECT_EQ(window.CountFreeSlots(), 128u);
    EXPECT_TRUE(window.MarkRequested(640, peer("10.0.0.1")));
    EXPECT_TRUE(window.MarkRequested(641, peer("10.0.0.2")));
    // 768 is base + 128, one past the window, so it cannot be marked.
    EXPECT_FALSE(window.MarkRequested(768, peer("10.0.0.2")));
    EXPECT_EQ(window.CountFreeSlots(), 126u);
    EXPECT_FALSE(window.IsFree(640));
    // Once 641 is received it is no longer pending. 640 remains, and it is pending only for
    // 10.0.0.1.
    store(window, 641);
    const PeerAddress first = peer("10.0.0.1");
    EXPECT_EQ(window.PendingNumbers(), (std::vector<uint32_t>{640}));
    EXPECT_EQ(window.PendingNumbers(&first), (std::vector<uint32_t>{640}));
    // Reset drops the base, the request limit and every request mark.
    window.Reset();
    EXPECT_EQ(window.GetBase(), 0u);
    EXPECT_EQ(window.GetRequestLimit(), 0u);
    EXPECT_EQ(window.CountFreeSlots(), 128u);
}

// MoveTo(64) makes block 1 (64 to 127) current. Each step builds on the ones before it, so the
// wait is 150000 µs times the requested packets still missing at that point.
TEST(RequestWindow, TheCurrentBlockIsWaitedFor150MsPerMissingRequestedPacket) {
    Delivered delivered;
    RequestWindow window(delivered.Sink());
    window.MoveTo(64);
    struct Step {
        const char* what;
        std::vector<uint32_t> vRequest;
        std::vector<uint32_t> vReceive;
        int64_t nWait;
    };
    // Steps traced: 64 gives 1 missing (150000); adding 65 and 100 gives 3 (450000); receiving 65
    // leaves 2 (300000); 130, of block 2, adds one again (450000).
    const Step steps[] = {
        {"nothing requested: no wait", {}, {}, 0},
        {"one requested", {64}, {}, 150000},
        {"three requested", {65, 100}, {}, 450000},
        {"received ones are not missing", {}, {65}, 300000},
        {"a packet of the next block counts as well", {130}, {}, 450000},
    };
    for (const Step& step : steps) {
        for (uint32_t seq : step.vRequest)
            ASSERT_TRUE(window.MarkRequested(seq, peer("10.0.0.1")));
        for (uint32_t seq : step.vReceive)
            store(window, seq);
        // Set to -1 so the check shows that FlushCurrentBlockIfWhole wrote the wait itself.
        int64_t wait = -1;
        EXPECT_FALSE(window.FlushCurrentBlockIfWhole(wait)) << step.what;
        EXPECT_EQ(wait, step.nWait) << step.what;
    }
    EXPECT_TRUE(delivered.vPackets.empty()) << "nothing was whole";
}

// Each candidate gets size / candidates and the first also gets the remainder. For example, 128 /
// 3 is 42 with remainder 2, giving 44, 42, 42, and 5 / 7 gives the first all 5. Zero candidates
// give an empty list.
TEST(RequestQuotas, ShareTheSizeAmongCandidates) {
    struct Case {
        uint32_t size;
        size_t candidates;
        std::vector<uint32_t> quotas;
    };
    const std::vector<Case> cases = {
        {128, 3, {44, 42, 42}},        {128, 1, {128}}, {64, 2, {32, 32}},
        {5, 7, {5, 0, 0, 0, 0, 0, 0}}, {0, 2, {0, 0}},  {10, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fn_vComputeQuotas(c.size, c.candidates), c.quotas)
            << c.size << "/" << c.candidates;
}

// Run returns the flow value from source to sink. FlowOn reads the flow an edge carries after Run.
TEST(MaxFlowNetwork, FindsTheMaximumThroughAugmentingPaths) {
    // A network where the greedy first path (0-1-2-3) must be undone for the maximum 2.
    MaxFlow network(4);
    network.AddCapacity(0, 1, 1);
    network.AddCapacity(0, 2, 1);
    network.AddCapacity(1, 2, 1);
    network.AddCapacity(1, 3, 1);
    network.AddCapacity(2, 3, 1);
    EXPECT_EQ(network.Run(0, 3), 2);
    // Both edges into node 3 must be saturated for the value 2.
    EXPECT_EQ(network.FlowOn(1, 3) + network.FlowOn(2, 3), 2);
    // Node 2 has no edge into it, so no flow reaches it.
    MaxFlow unreachable(3);
    unreachable.AddCapacity(0, 1, 5);
    EXPECT_EQ(unreachable.Run(0, 2), 0);
}

// All three hold both blocks of the 128-number window, so only the quotas 44, 42 and 42 decide how
// many each is asked.
TEST(RequestAssignment, QuotasBoundWhatEachHolderIsAsked) {
    HolderTables holders;
    const PeerAddress a = peer("10.0.0.1"), b = peer("10.0.0.2"), c = peer("10.0.0.3");
    holders.mBlockHolders[640] = {a, b, c};
    holders.mBlockHolders[704] = {a, b, c};
    // The third field is the free-slot test. With null, every number of the window counts as free
    // here.
    AssignmentInput input{640, 128, nullptr};
    const AssignmentResult result = fn_cAssignRequests(holders, input);
    EXPECT_EQ(result.nSize, 128u);
    ASSERT_EQ(result.mPlan.size(), 3u);
    EXPECT_EQ(result.mPlan.at(a).size(), 44u);
    EXPECT_EQ(result.mPlan.at(b).size(), 42u);
    EXPECT_EQ(result.mPlan.at(c).size(), 42u);
    std::vector<uint32_t> all;
    // Each holder's numbers come sorted, and together they cover 640 to 767 exactly once.
    for (const auto& [who, seqs] : result.mPlan) {
        EXPECT_TRUE(std::is_sorted(seqs.begin(), seqs.end()));
        all.insert(all.end(), seqs.begin(), seqs.end());
    }
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), 128u);
    for (uint32_t i = 0; i < 128; ++i)
        EXPECT_EQ(all[i], 640 + i);
}

TEST(RequestAssignment, FlowRoutesNumbersToTheirOnlyHolders) {
    // a holds block 640 whole; b holds only 704 ... 767 as single packets and block 704
    // is held whole by a as well: b's quota of 64 can only be met by the second block.
    HolderTables holders;
    const PeerAddress a = peer("10.0.0.1"), b = peer("10.0.0.2");
    holders.mBlockHolders[640] = {a};
    holders.mBlockHolders[704] = {a};
    for (uint32_t seq = 704; seq < 768; ++seq)
        holders.mPacketHolders[seq] = {b};
    // Two candidates share 128 as 64 each. Only b can take 704 to 767, so a's part must come from
    // block 640.
    const AssignmentResult result = fn_cAssignRequests(holders, AssignmentInput{640, 128, nullptr});
    ASSERT_EQ(result.mPlan.size(), 2u);
    EXPECT_EQ(result.mPlan.at(a).size(), 64u);
    EXPECT_EQ(result.mPlan.at(b).size(), 64u);
    EXPECT_EQ(result.mPlan.at(a).front(), 640u);
    EXPECT_EQ(result.mPlan.at(b).front(), 704u);
}

TEST(RequestAssignment, LeftoversGoToTheSmallestQuotaAndOnlyFreeSlotsAreAsked) {
    HolderTables holders;
    const PeerAddress a = peer("10.0.0.1"), b = peer("10.0.0.2"), c = peer("10.0.0.3");
    // Only a holds anything of block 640; b and c hold single packets of block 704 but
    // the size (free slots) is 64, so the flow gives a at most its quota of 22.
    holders.mBlockHolders[640] = {a};
    holders.mPacketHolders[640] = {b};
    holders.mPacketHolders[641] = {c};
    // The test marks 642 as not free, so 63 of the 64 numbers 640 to 703 may be asked.
    AssignmentInput input{640, 64, [](uint32_t seq) { return seq != 642; }};
    const AssignmentResult result = fn_cAssignRequests(holders, input);
    EXPECT_EQ(result.nSize, 64u);
    size_t total = 0;
    for (const auto& [who, seqs] : result.mPlan) {
        total += seqs.size();
        EXPECT_EQ(std::count(seqs.begin(), seqs.end(), 642u), 0);
    }
    // No number is asked twice and 642 is never asked.
    EXPECT_EQ(total, 63u) << "every free offered number is asked for once";
    // b and c each hold one single packet, and that packet is all they are asked.
    EXPECT_EQ(result.mPlan.at(b), (std::vector<uint32_t>{640}));
    EXPECT_EQ(result.mPlan.at(c), (std::vector<uint32_t>{641}));
}

// Single packets alone offer no block: the size falls to 0 and nothing is planned.
TEST(RequestAssignment, NothingWithoutAWholeBlockOnOffer) {
    HolderTables holders;
    for (uint32_t seq = 640; seq < 704; ++seq)
        holders.mPacketHolders[seq] = {peer("10.0.0.1")};
    const AssignmentResult result = fn_cAssignRequests(holders, AssignmentInput{640, 128, nullptr});
    EXPECT_EQ(result.nSize, 0u);
    EXPECT_TRUE(result.mPlan.empty());
}
