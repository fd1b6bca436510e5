/*
 * Process-wide clock and sleep, both in APR microseconds; a source that has been set replaces the
 * runtime clock for every read.
 */
#include "CTimeService.h"

#include <apr_time.h>

CTimeService* CTimeService::fn_pGet() {
    static CTimeService service;
    return &service;
}

void CTimeService::fn_vSleep(int64_t micros) {
    apr_sleep(static_cast<apr_interval_time_t>(micros));
}

int64_t CTimeService::fn_nGetMicros() {
    CTimeSource* source = m_pSource.load();
    return source ? source->fn_nNowMicros() : static_cast<int64_t>(apr_time_now());
}

int64_t CAdjustableClock::fn_nNowMicros() {
    // The offset is added on each read, so advancing moves time at once.
    return static_cast<int64_t>(apr_time_now()) + m_nOffsetMicros.load();
}
