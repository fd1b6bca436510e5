// A task's upload limits: per speed period, the bytes served to local-network peers
// and to wide-area peers each stay within the period's budget (limit x period).
// The budget is spread over the period, so that a period does not begin with a
// burst of its whole allowance and then fall silent.
#pragma once

#include "BTVODSpeedSettings.h"

#include <cstdint>
#include <mutex>

class CBTVODUploadBudget {
public:
    // A small allowance ahead of time, so that the first request of a period goes.
    static constexpr int64_t LEAD_MS = 250;

    // Whether another request may be served to a peer of that kind now.
    [[nodiscard]] bool fn_bMaySend(bool lan, int64_t now, const BTVODSpeedSettings& settings);
    // Counts bytes served.
    void fn_vSpent(bool lan, uint64_t bytes);

private:
    struct Period {
        int64_t nStart = -1;
        uint64_t nSent = 0;
    };

    std::mutex m_mxBudget;
    Period m_aPeriods[2]; // wide area, local network
};
