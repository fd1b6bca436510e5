// Which peer is asked for which missing packet of the request window. Whole blocks
// and single packets that peers advertise are kept in two holder tables; a pass
// shares the free room of the window among the candidate peers by quotas and
// assigns the numbers by maximum flow, so that no peer is given more than its share
// while any other holder could take a number.
#pragma once

#include "PeerAddress.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

struct HolderTables {
    // Block start (a multiple of 64) -> peers whose map shows the whole block.
    std::map<uint32_t, std::set<PeerAddress>> mBlockHolders;
    // Sequence number -> peers whose map shows that packet, for blocks not whole.
    std::map<uint32_t, std::set<PeerAddress>> mPacketHolders;

    // Every holder of seq: of its whole block and of the single packet.
    [[nodiscard]] std::set<PeerAddress> HoldersOf(uint32_t seq) const;
    [[nodiscard]] bool IsOffered(uint32_t seq) const;
};

// A candidate's share of `size` numbers: (size + 0.5) / candidates rounded down, the
// first candidate taking what the rounding leaves over.
[[nodiscard]] std::vector<uint32_t> fn_vComputeQuotas(uint32_t size, size_t candidates);

using RequestPlan = std::map<PeerAddress, std::vector<uint32_t>>;

struct AssignmentInput {
    uint32_t nRequestLimit = 0;
    // Free slots of the request window.
    uint32_t nFreeSlots = 0;
    // Whether a number may be assigned: in the window and free.
    std::function<bool(uint32_t)> fnIsFree;
};

struct AssignmentResult {
    RequestPlan mPlan;
    // min(free slots, 64 x whole blocks offered); 0 when nothing is requested.
    uint32_t nSize = 0;
};

// One scheduling pass over the holder tables; numbers of each peer ascending.
[[nodiscard]] AssignmentResult fn_cAssignRequests(const HolderTables& holders,
                                                  const AssignmentInput& input);
