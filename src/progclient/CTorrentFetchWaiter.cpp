/*
 * Hands one torrent download's outcome to its waiting caller: fn_bDeliver or fn_vFail set m_bDone
 * under m_mx and wake the waiter, and a fn_bWait that timed out sets m_bGaveUp so later deliveries
 * are refused.
 */
#include "CTorrentFetchWaiter.h"

#include "CTimeService.h"
#include "WholeFile.h"

#include <algorithm>
#include <chrono>

namespace {
// How often a waiter looks at the core's clock (which tests move forward).
constexpr int64_t CLOCK_CHECK_MICROS = 100000;

} // namespace

bool CTorrentFetchWaiter::fn_bDeliver(const std::string& path, std::string_view body) {
    std::lock_guard<std::mutex> lock(m_mx);
    if (m_bGaveUp || m_bDone)
        return false;
    m_bWritten = fn_bWriteFileAtomically(path, body);
    m_bDone = true;
    m_cvDone.notify_all();
    return true;
}

void CTorrentFetchWaiter::fn_vFail() {
    std::lock_guard<std::mutex> lock(m_mx);
    // A failure arriving after a delivery must not overturn the delivered result.
    if (m_bDone)
        return;
    m_bWritten = false;
    m_bDone = true;
    m_cvDone.notify_all();
}

bool CTorrentFetchWaiter::fn_bWait(int64_t limitMicros) {
    CTimeService* clock = CTimeService::fn_pGet();
    const int64_t deadline = clock->fn_nGetMicros() + limitMicros;
    std::unique_lock<std::mutex> lock(m_mx);
    while (!m_bDone) {
        const int64_t left = deadline - clock->fn_nGetMicros();
        if (left <= 0)
            break;
        // Sleeps at most 100 ms at a time, so a clock moved forward is noticed soon.
        m_cvDone.wait_for(lock, std::chrono::microseconds(std::min(left, CLOCK_CHECK_MICROS)));
    }
    if (!m_bDone)
        m_bGaveUp = true;
    return m_bDone && m_bWritten;
}
