// A connection's traffic measurement: bytes counted as messages are cut and
// encoded, turned once per speed period into average download and upload rates
// (each the mean of the period's rate and the previous average). Counting happens
// on the I/O threads, the period on the timer thread; readers take the rates
// without a lock.
#pragma once

#include <atomic>
#include <cstdint>

class CBTVODSpeedMeter {
public:
    void fn_vAddReceived(uint64_t bytes);
    void fn_vAddSent(uint64_t bytes);
    // Ends the period when more than `periodMs` passed since the last end; true then.
    // A peer that chokes us has both rates set to 0.
    bool fn_bTick(int64_t now, int32_t periodMs, bool chokedByPeer);

    [[nodiscard]] float fn_fDownRate() const { return m_fDownRate.load(); }
    [[nodiscard]] float fn_fUpRate() const { return m_fUpRate.load(); }
    [[nodiscard]] double fn_fTotalReceived() const { return double(m_nTotalReceived.load()); }
    [[nodiscard]] double fn_fTotalSent() const { return double(m_nTotalSent.load()); }

private:
    std::atomic<uint64_t> m_nPeriodReceived{0};
    std::atomic<uint64_t> m_nPeriodSent{0};
    std::atomic<uint64_t> m_nTotalReceived{0};
    std::atomic<uint64_t> m_nTotalSent{0};
    std::atomic<float> m_fDownRate{0};
    std::atomic<float> m_fUpRate{0};
    int64_t m_nLastPeriodEnd = 0; // timer thread only
};
