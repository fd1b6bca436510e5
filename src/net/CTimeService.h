// Clock and sleeping for the whole network core. The clock source can be replaced
// so that tests can move time forward without waiting.
#pragma once

#include <atomic>
#include <cstdint>

class CTimeSource {
public:
    virtual ~CTimeSource() = default;
    virtual int64_t fn_nNowMicros() = 0;
};

class CTimeService {
public:
    static CTimeService* fn_pGet();

    void fn_vSleep(int64_t micros);
    void fn_vSleep() { fn_vSleep(10000); }
    int64_t fn_nGetMicros();
    int64_t fn_nGetMillis() { return fn_nGetMicros() / 1000; }

    // Replaces the clock; null restores the runtime clock. The source must outlive its use.
    void fn_vSetSource(CTimeSource* source) { m_pSource.store(source); }

private:
    std::atomic<CTimeSource*> m_pSource{nullptr};
};

// The core's millisecond clock.
inline int64_t fn_nNowMillis() {
    return CTimeService::fn_pGet()->fn_nGetMillis();
}

// A clock that runs with the runtime clock plus an offset the caller advances.
class CAdjustableClock : public CTimeSource {
public:
    int64_t fn_nNowMicros() override;
    void fn_vAdvanceMillis(int64_t ms) { m_nOffsetMicros += ms * 1000; }

private:
    std::atomic<int64_t> m_nOffsetMicros{0};
};
