/*
 * Both queues and the counters are guarded by one mutex that stays held while the sender runs, so
 * requests leave only from fn_vQueue or fn_vRelease under that lock. fn_vQueue sends a request at
 * once only when its queue is empty, which keeps each queue in arrival order. fn_vRelease drains
 * whatever the rate limit and the quota allow. fn_vEndPeriod feeds both tests: it stores the
 * measured rates that fn_bUnderLimit reads and turns the period's local-network count into the
 * next wide-area quota.
 */
#include "CBTVODDeferredQueues.h"

#include <cmath>

uint64_t CBTVODDeferredQueues::fn_nQuotaFor(int32_t outDownRate, uint64_t lanReleased) {
    if (outDownRate >= 10)
        return NO_QUOTA;
    if (lanReleased == 0)
        return 1;
    // A rate below 0 counts as 0 and gives a quota of 0. Example: rate 3 after 70 local releases
    // gives 3 / 7 × 70 = 30; rate 9 after 5 gives 9 × 5 = 45.
    const double share = double(std::max(outDownRate, 0)) / double(10 - outDownRate);
    return static_cast<uint64_t>(std::floor(share * double(lanReleased)));
}

bool CBTVODDeferredQueues::fn_bUnderLimit(const BTVODSpeedSettings& settings) const {
    // A limit of 0 or less means no limit. With limit 100 and rates 60 and 50, the sum of 110
    // holds everything back until a later period brings lower sums.
    return settings.nMaxDownload <= 0 || double(settings.nMaxDownload) > m_fLanRate + m_fWideRate;
}

bool CBTVODDeferredQueues::fn_bWideMayGo(const BTVODSpeedSettings& settings) const {
    if (settings.bAutoOptimise)
        return fn_bUnderLimit(settings);
    return m_nWideQuota == NO_QUOTA || m_nWideReleased < m_nWideQuota;
}

void CBTVODDeferredQueues::fn_vSend(const BTVODDeferredRequest& request) {
    // Wide-area sends are counted only while a quota is in force, since fn_bWideMayGo compares
    // nothing against NO_QUOTA.
    if (request.bLan)
        ++m_nLanReleased;
    else if (m_nWideQuota != NO_QUOTA)
        ++m_nWideReleased;
    m_fnSend(request);
}

void CBTVODDeferredQueues::fn_vQueue(const BTVODDeferredRequest& request,
                                     const BTVODSpeedSettings& settings) {
    std::lock_guard<std::mutex> guard(m_mxQueues);
    std::deque<BTVODDeferredRequest>& queue = request.bLan ? m_dqLan : m_dqWide;
    const bool mayGo = request.bLan ? fn_bUnderLimit(settings) : fn_bWideMayGo(settings);
    if (queue.empty() && mayGo)
        fn_vSend(request);
    else
        queue.push_back(request);
}

void CBTVODDeferredQueues::fn_vRelease(const BTVODSpeedSettings& settings) {
    std::lock_guard<std::mutex> guard(m_mxQueues);
    // The rates change only in fn_vEndPeriod, so this test cannot change during the call, and the
    // local queue leaves either all at once or not at all.
    if (fn_bUnderLimit(settings)) {
        while (!m_dqLan.empty()) {
            const BTVODDeferredRequest request = m_dqLan.front();
            m_dqLan.pop_front();
            fn_vSend(request);
        }
    }
    // The test runs again for each request because each send raises m_nWideReleased. Example: with
    // quota 3 and 1 already released, two requests leave.
    while (!m_dqWide.empty() && fn_bWideMayGo(settings)) {
        const BTVODDeferredRequest request = m_dqWide.front();
        m_dqWide.pop_front();
        fn_vSend(request);
    }
}

void CBTVODDeferredQueues::fn_vEndPeriod(const BTVODSpeedSettings& settings, float lanRate,
                                         float wideRate) {
    std::lock_guard<std::mutex> guard(m_mxQueues);
    // Computed before the counter is reset, so it uses the count of the period that just ended.
    m_nWideQuota = fn_nQuotaFor(settings.nOutDownRate, m_nLanReleased);
    m_nLanReleased = 0;
    m_nWideReleased = 0;
    m_fLanRate = lanRate;
    m_fWideRate = wideRate;
}

void CBTVODDeferredQueues::fn_vDropTask(int32_t taskKey) {
    std::lock_guard<std::mutex> guard(m_mxQueues);
    auto ofTask = [taskKey](const BTVODDeferredRequest& r) { return r.nTaskKey == taskKey; };
    std::erase_if(m_dqLan, ofTask);
    std::erase_if(m_dqWide, ofTask);
}

size_t CBTVODDeferredQueues::fn_nQueued(bool lan) {
    std::lock_guard<std::mutex> guard(m_mxQueues);
    return lan ? m_dqLan.size() : m_dqWide.size();
}

uint64_t CBTVODDeferredQueues::fn_nWideAreaQuota() {
    std::lock_guard<std::mutex> guard(m_mxQueues);
    return m_nWideQuota;
}
