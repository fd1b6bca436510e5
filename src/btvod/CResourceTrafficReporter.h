// Counts the bytes moved for every task name and reports them every 10 s to the
// statistics server: downloads to "report_speed.php", uploads of finished tasks to
// "seeder_uploadspeed.php", each as "?key=" + the percent-encoded name + "&speed="
// + the bytes since the last report. The requests go out through a sender (the HTTP
// fetcher); their answers are not read and failures are not retried.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class CResourceTrafficReporter {
public:
    static constexpr int64_t REPORT_PERIOD_MS = 10000;

    // Issues one GET of `url` under the request id.
    using Sender = std::function<void(const std::string& requestId, const std::string& url)>;
    // The store's progress percent of a task.
    using Progress = std::function<float(int32_t taskKey)>;

    // `baseUrl` is the statistics server's address ending with '/'; empty turns the
    // reports off (the bytes are still counted and dropped at each report time).
    CResourceTrafficReporter(std::string baseUrl, Sender sender, Progress progress, int64_t now);

    void fn_vRecordDownload(const std::string& name, uint64_t bytes, int64_t now);
    // Bytes of a task below 100 % are not counted.
    void fn_vRecordUpload(int32_t taskKey, const std::string& name, uint64_t bytes, int64_t now);

private:
    struct Totals {
        uint64_t nDownloaded = 0;
        uint64_t nUploaded = 0;
    };
    enum class ReportKind { DOWNLOADS, UPLOADS };

    void fn_vReport(ReportKind kind);

    std::string m_sBaseUrl;
    Sender m_fnSend;
    Progress m_fnProgress;
    std::mutex m_mxTotals;
    int64_t m_nClock;
    std::map<std::string, Totals> m_mTotals;
    uint64_t m_nNextId;
};
