/*
 * Decides per request whether the LAN or wide-area period still has budget, and adds served bytes
 * to that period.
 */
#include "CBTVODUploadBudget.h"

#include <algorithm>

bool CBTVODUploadBudget::fn_bMaySend(bool lan, int64_t now, const BTVODSpeedSettings& settings) {
    const int32_t limit = lan ? settings.nMaxLanUpload : settings.nMaxUpload;
    // A limit of 0 or less means no cap.
    if (limit <= 0)
        return true;
    std::lock_guard<std::mutex> guard(m_mxBudget);
    Period& period = m_aPeriods[lan ? 1 : 0];
    // nStart -1 marks a period never begun.
    if (period.nStart < 0 || now - period.nStart >= settings.nPeriodMs) {
        period.nStart = now;
        period.nSent = 0;
    }
    // Example: limit 100000 B/s, period 1000 ms, 100 ms in: elapsed 350, allowance 35000 bytes.
    const int64_t elapsed = std::min<int64_t>(now - period.nStart + LEAD_MS, settings.nPeriodMs);
    const double allowance = double(limit) * double(elapsed) / 1000.0;
    return double(period.nSent) < allowance;
}

void CBTVODUploadBudget::fn_vSpent(bool lan, uint64_t bytes) {
    std::lock_guard<std::mutex> guard(m_mxBudget);
    m_aPeriods[lan ? 1 : 0].nSent += bytes;
}
