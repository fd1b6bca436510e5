/*
 * Plans which peer is asked for which missing sequence number. HolderTables answers who offers a
 * number, either inside a whole 64-number block or as a single packet. fn_cAssignRequests sizes
 * the pass from the free slots and the whole blocks offered. It gathers candidates from the span
 * starting at the request limit and gives each a quota with fn_vComputeQuotas. A maximum flow then
 * matches numbers to candidates, and numbers the flow leaves over go to the holder with the
 * smallest quota.
 */
#include "RequestAssignment.h"

#include "MaxFlow.h"

#include <algorithm>

namespace {
constexpr uint32_t BLOCK = 64;

// Rounds down to a multiple of 64: 130 gives 128.
uint32_t fn_nBlockStart(uint32_t seq) {
    return seq - seq % BLOCK;
}

const std::set<PeerAddress>* fn_pFind(const std::map<uint32_t, std::set<PeerAddress>>& table,
                                      uint32_t key) {
    auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
}

// The lowest number at or above `limit` that some peer offers; false when none.
bool fn_bLowestOffered(const HolderTables& holders, uint32_t limit, uint32_t& out) {
    bool found = false;
    // lower_bound finds the first key at or above the limit in each table; the smaller of the two
    // keys wins.
    auto block = holders.mBlockHolders.lower_bound(limit);
    if (block != holders.mBlockHolders.end()) {
        out = block->first;
        found = true;
    }
    auto packet = holders.mPacketHolders.lower_bound(limit);
    if (packet != holders.mPacketHolders.end() && (!found || packet->first < out)) {
        out = packet->first;
        found = true;
    }
    return found;
}
} // namespace

std::set<PeerAddress> HolderTables::HoldersOf(uint32_t seq) const {
    std::set<PeerAddress> all;
    if (const auto* whole = fn_pFind(mBlockHolders, fn_nBlockStart(seq)))
        all.insert(whole->begin(), whole->end());
    if (const auto* single = fn_pFind(mPacketHolders, seq))
        all.insert(single->begin(), single->end());
    return all;
}

bool HolderTables::IsOffered(uint32_t seq) const {
    return fn_pFind(mBlockHolders, fn_nBlockStart(seq)) || fn_pFind(mPacketHolders, seq);
}

std::vector<uint32_t> fn_vComputeQuotas(uint32_t size, size_t candidates) {
    if (candidates == 0)
        return {};
    // For example, size 100 with 3 candidates gives 100.5 / 3 = 33.5, so each gets 33. That gives
    // out 99, and the first candidate takes the one left over, 34.
    const auto each = static_cast<uint32_t>((size + 0.5) / static_cast<double>(candidates));
    std::vector<uint32_t> quotas(candidates, each);
    const uint64_t given = uint64_t{each} * candidates;
    if (given < size)
        quotas[0] += static_cast<uint32_t>(size - given);
    return quotas;
}

AssignmentResult fn_cAssignRequests(const HolderTables& holders, const AssignmentInput& input) {
    AssignmentResult result;
    // Single packet holders add no room; only whole blocks count, at 64 numbers each.
    const uint64_t offeredRoom = uint64_t{BLOCK} * holders.mBlockHolders.size();
    result.nSize = static_cast<uint32_t>(std::min<uint64_t>(input.nFreeSlots, offeredRoom));
    if (result.nSize == 0)
        return result;
    // Rounded up: 100 numbers span 2 blocks.
    const uint32_t blocks = (result.nSize + BLOCK - 1) / BLOCK;
    const uint64_t limit = input.nRequestLimit;
    const uint64_t spanEnd = limit + uint64_t{BLOCK} * blocks;

    std::set<PeerAddress> candidateSet;
    for (uint32_t i = 0; i < blocks; ++i) {
        // Looks up the exact keys limit, limit + 64 and so on, one per block of the span.
        if (const auto* whole = fn_pFind(holders.mBlockHolders, input.nRequestLimit + BLOCK * i))
            candidateSet.insert(whole->begin(), whole->end());
    }
    for (auto it = holders.mPacketHolders.lower_bound(input.nRequestLimit);
         it != holders.mPacketHolders.end() && it->first < spanEnd; ++it)
        candidateSet.insert(it->second.begin(), it->second.end());
    uint32_t lowest = 0;
    if (candidateSet.empty() || !fn_bLowestOffered(holders, input.nRequestLimit, lowest))
        return result;
    const std::vector<PeerAddress> candidates(candidateSet.begin(), candidateSet.end());
    const std::vector<uint32_t> quotas = fn_vComputeQuotas(result.nSize, candidates.size());

    std::vector<uint32_t> seqs;
    // The numbers run from the lowest offered number, not from the limit, over blocks × 64 numbers
    // and never past UINT32_MAX. When fnIsFree is set, it drops numbers that may not be assigned.
    for (uint64_t seq = lowest; seq < uint64_t{lowest} + uint64_t{BLOCK} * blocks; ++seq) {
        if (seq > UINT32_MAX)
            break;
        const auto number = static_cast<uint32_t>(seq);
        if (!input.fnIsFree || input.fnIsFree(number))
            seqs.push_back(number);
    }
    // Nodes: 0 the source, then the numbers, then the candidates, then the sink.
    const size_t firstCandidate = 1 + seqs.size();
    const size_t sink = firstCandidate + candidates.size();
    // The network has sink + 1 nodes. With 3 numbers and 2 candidates, the candidates are nodes 4
    // and 5 and the sink is node 6.
    MaxFlow network(sink + 1);
    for (size_t i = 0; i < seqs.size(); ++i) {
        // Each number carries one unit from the source, so the flow gives it to at most one
        // candidate.
        network.AddCapacity(0, 1 + i, 1);
        const std::set<PeerAddress> holding = holders.HoldersOf(seqs[i]);
        for (size_t c = 0; c < candidates.size(); ++c) {
            if (holding.contains(candidates[c]))
                network.AddCapacity(1 + i, firstCandidate + c, 1);
        }
    }
    for (size_t c = 0; c < candidates.size(); ++c)
        network.AddCapacity(firstCandidate + c, sink, static_cast<int32_t>(quotas[c]));
    network.Run(0, sink);

    for (size_t i = 0; i < seqs.size(); ++i) {
        size_t chosen = candidates.size();
        // The first candidate with flow from this number is taken; with capacity 1 there is at
        // most one.
        for (size_t c = 0; c < candidates.size() && chosen == candidates.size(); ++c) {
            if (network.FlowOn(1 + i, firstCandidate + c) > 0)
                chosen = c;
        }
        if (chosen == candidates.size()) {
            // Left over by the flow: the holder with the smallest share takes it. Single
            // packet holders count only in blocks that some peer holds whole.
            const auto* whole = fn_pFind(holders.mBlockHolders, fn_nBlockStart(seqs[i]));
            if (!whole)
                continue;
            std::set<PeerAddress> holding = *whole;
            if (const auto* single = fn_pFind(holders.mPacketHolders, seqs[i]))
                holding.insert(single->begin(), single->end());
            for (size_t c = 0; c < candidates.size(); ++c) {
                // Strict less-than: among holders with equal quotas, the earliest in the
                // candidates' set order is kept.
                if (holding.contains(candidates[c]) &&
                    (chosen == candidates.size() || quotas[c] < quotas[chosen]))
                    chosen = c;
            }
            if (chosen == candidates.size())
                continue;
        }
        // Numbers are visited in ascending order, so each peer's list comes out ascending.
        result.mPlan[candidates[chosen]].push_back(seqs[i]);
    }
    return result;
}
