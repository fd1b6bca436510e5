// The speed-control values of the "BTVOD" module as one record, read once per use
// so that a change made meanwhile applies as a whole.
#pragma once

#include <cstdint>

struct BTVODSpeedSettings {
    int32_t nPeriodMs = 5000;       // "BTVOD:g_nBTVOD_DEF_SPEEDUPDATE_PERIOD"
    int32_t nMaxDownload = 409600;  // bytes/s; 0 or less: no limit
    int32_t nMaxUpload = 409600;    // to wide-area peers; 0 or less: no limit
    int32_t nMaxLanUpload = 409600; // to local-network peers; 0 or less: no limit
    int32_t nOutDownRate = 5;       // wide-area share of requests in tenths, 0-10
    bool bAutoOptimise = true;

    // The current module values.
    static BTVODSpeedSettings fn_cCurrent();
};
