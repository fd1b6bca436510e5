/*
 * Counts bytes into period and lifetime totals; each period's counts become rates averaged with
 * the previous rate.
 */
#include "CBTVODSpeedMeter.h"

#include <algorithm>

void CBTVODSpeedMeter::fn_vAddReceived(uint64_t bytes) {
    m_nPeriodReceived += bytes;
    m_nTotalReceived += bytes;
}

void CBTVODSpeedMeter::fn_vAddSent(uint64_t bytes) {
    m_nPeriodSent += bytes;
    m_nTotalSent += bytes;
}

bool CBTVODSpeedMeter::fn_bTick(int64_t now, int32_t periodMs, bool chokedByPeer) {
    // m_nLastPeriodEnd starts at 0, so the first period ends once now exceeds periodMs.
    if (now - m_nLastPeriodEnd <= periodMs)
        return false;
    // Rates divide by the period in whole seconds (at least one).
    const double seconds = std::max(periodMs / 1000, 1);
    // exchange(0) reads and clears the period count in one step, so bytes added meanwhile fall
    // into the next period. Example: periodMs 2500 gives 2 s; 4000 bytes give 2000 B/s, and a
    // previous average of 1000 becomes 1500.
    const double down = double(m_nPeriodReceived.exchange(0)) / seconds;
    const double up = double(m_nPeriodSent.exchange(0)) / seconds;
    m_fDownRate = chokedByPeer ? 0.0f : static_cast<float>((down + m_fDownRate.load()) * 0.5);
    m_fUpRate = chokedByPeer ? 0.0f : static_cast<float>((up + m_fUpRate.load()) * 0.5);
    m_nLastPeriodEnd = now;
    return true;
}
