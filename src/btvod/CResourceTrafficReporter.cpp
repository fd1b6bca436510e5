/*
 * Adds up, per task name, the bytes downloaded and the bytes uploaded, under one mutex. A record
 * call that comes more than REPORT_PERIOD_MS after the last report sends one request per name with
 * a nonzero total of that call's kind, then zeroes that total. Request ids are a counter seeded at
 * random with the name appended.
 */
#include "CResourceTrafficReporter.h"

#include "HttpUrl.h"

#include <random>

CResourceTrafficReporter::CResourceTrafficReporter(std::string baseUrl, Sender sender,
                                                   Progress progress, int64_t now)
    : m_sBaseUrl(std::move(baseUrl)), m_fnSend(std::move(sender)),
      m_fnProgress(std::move(progress)), m_nClock(now), m_nNextId(std::random_device{}()) {}

void CResourceTrafficReporter::fn_vRecordDownload(const std::string& name, uint64_t bytes,
                                                  int64_t now) {
    std::lock_guard<std::mutex> guard(m_mxTotals);
    auto [at, added] = m_mTotals.try_emplace(name);
    at->second.nDownloaded += bytes;
    // Only a record for a name already counted can trigger a report. The clock is shared by both
    // kinds, so a download report also restarts the wait for the next upload report.
    if (!added && now - m_nClock > REPORT_PERIOD_MS) {
        fn_vReport(ReportKind::DOWNLOADS);
        m_nClock = now;
    }
}

void CResourceTrafficReporter::fn_vRecordUpload(int32_t taskKey, const std::string& name,
                                                uint64_t bytes, int64_t now) {
    // Progress is asked before the lock is taken; without a progress callback no upload is
    // counted.
    if (!m_fnProgress || m_fnProgress(taskKey) < 100.0f)
        return;
    std::lock_guard<std::mutex> guard(m_mxTotals);
    auto [at, added] = m_mTotals.try_emplace(name);
    at->second.nUploaded += bytes;
    if (!added && now - m_nClock > REPORT_PERIOD_MS) {
        fn_vReport(ReportKind::UPLOADS);
        m_nClock = now;
    }
}

void CResourceTrafficReporter::fn_vReport(ReportKind kind) {
    const char* path =
        kind == ReportKind::DOWNLOADS ? "report_speed.php" : "seeder_uploadspeed.php";
    for (auto& [name, totals] : m_mTotals) {
        uint64_t& total = kind == ReportKind::DOWNLOADS ? totals.nDownloaded : totals.nUploaded;
        if (total == 0)
            continue;
        const std::string url = m_sBaseUrl + path + "?key=" + fn_sPercentEncode(name) +
                                "&speed=" + std::to_string(total);
        // The total is zeroed before the send check, so with no base URL or sender the bytes are
        // dropped.
        total = 0;
        if (!m_sBaseUrl.empty() && m_fnSend)
            m_fnSend(std::to_string(m_nNextId++) + name, url);
    }
}
