// Download pacing: requests wait in a local-network queue and a wide-area queue and
// leave while the measured download rate of all connections stays under the limit.
// With automatic optimisation off, wide-area requests are instead held to a quota:
// OUT_DOWNRATE : (10 - OUT_DOWNRATE) of the local-network requests released in the
// previous speed period (one when there were none; no quota at OUT_DOWNRATE 10).
#pragma once

#include "BTVODSpeedSettings.h"
#include "PeerAddress.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

struct BTVODDeferredRequest {
    int32_t nTaskKey = 0;
    PeerAddress cPeer;
    bool bLan = false;
    int64_t nOffset = 0;
    int32_t nLength = 0;
};

class CBTVODDeferredQueues {
public:
    // Called under the queues' mutex for every request that leaves.
    using Sender = std::function<void(const BTVODDeferredRequest&)>;
    static constexpr uint64_t NO_QUOTA = UINT64_MAX;

    explicit CBTVODDeferredQueues(Sender sender) : m_fnSend(std::move(sender)) {}

    // Queues the request; one that finds its queue empty leaves at once when the
    // next release would let it go.
    void fn_vQueue(const BTVODDeferredRequest& request, const BTVODSpeedSettings& settings);
    // Releases what the limit and the quota allow (the pool tick, every pass).
    void fn_vRelease(const BTVODSpeedSettings& settings);
    // The end of a speed period: the next wide-area quota, counters reset, and the
    // rate sums of the new period.
    void fn_vEndPeriod(const BTVODSpeedSettings& settings, float lanRate, float wideRate);
    // Removes every queued request of the task.
    void fn_vDropTask(int32_t taskKey);

    [[nodiscard]] size_t fn_nQueued(bool lan);
    [[nodiscard]] uint64_t fn_nWideAreaQuota();

    // The wide-area quota after a period in which `lanReleased` local requests left.
    [[nodiscard]] static uint64_t fn_nQuotaFor(int32_t outDownRate, uint64_t lanReleased);

private:
    bool fn_bUnderLimit(const BTVODSpeedSettings& settings) const;
    bool fn_bWideMayGo(const BTVODSpeedSettings& settings) const;
    void fn_vSend(const BTVODDeferredRequest& request);

    Sender m_fnSend;
    std::mutex m_mxQueues;
    std::deque<BTVODDeferredRequest> m_dqLan;
    std::deque<BTVODDeferredRequest> m_dqWide;
    uint64_t m_nLanReleased = 0;
    uint64_t m_nWideReleased = 0;
    uint64_t m_nWideQuota = 1;
    float m_fLanRate = 0;
    float m_fWideRate = 0;
};
