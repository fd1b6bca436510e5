// A byte counter over windows of 6 s: when a window is older than that, its rate
// (bytes per millisecond) is kept, its bytes go to a running total, and a new window
// starts with the bytes that closed the old one.
#pragma once

#include <cstdint>

class RateWindow {
public:
    static constexpr int64_t SPAN_MS = 6000;

    // Adds `bytes` at `nowMs`; returns the bytes of a window that closed (else 0).
    uint64_t Add(uint64_t bytes, int64_t nowMs) {
        if (m_nStartMs == 0)
            m_nStartMs = nowMs;
        if (nowMs - m_nStartMs <= SPAN_MS) {
            m_nBytes += bytes;
            return 0;
        }
        const uint64_t closed = m_nBytes;
        m_dRate = static_cast<double>(closed) * (1.0 / SPAN_MS);
        m_nStartMs = nowMs;
        m_nBytes = bytes;
        return closed;
    }
    double GetRate() const { return m_dRate; }

private:
    int64_t m_nStartMs = 0;
    uint64_t m_nBytes = 0;
    double m_dRate = 0;
};
