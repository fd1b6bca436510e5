// The HTTP fetcher's registered resources and their fetch rounds. Each resource is
// fetched again whenever its last success lies more than its interval back (a failed
// fetch waits a growing delay before it is tried again); a fetch
// lands in a file of the temporary folder (mode 0) or in memory (mode 1), and the
// registrant's callback is told after each success.
#pragma once

#include "CConnectionsPool.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

// Called on the fetcher's read thread with no lock held, so it may call back into
// the fetcher (a one-shot report removes its own entry).
using HttpDownloadCallback = std::function<void(uintptr_t userValue, const std::string& key)>;

enum HttpDownloadMode : int { HTTP_DOWNLOAD_FILE = 0, HTTP_DOWNLOAD_MEMORY = 1 };

// Bytes a memory-mode resource may have.
inline constexpr size_t HTTP_MEMORY_RESOURCE_MAX = 1024 * 1024;
// A failed fetch is tried again after HTTP_RETRY_FIRST_SECONDS, then after twice
// as long each time it fails again, up to HTTP_RETRY_MAX_SECONDS.
inline constexpr int64_t HTTP_RETRY_FIRST_SECONDS = 10;
inline constexpr int64_t HTTP_RETRY_MAX_SECONDS = 5 * 60;

class CHttpDownloadPool : public CConnectionsPool {
public:
    // `tempFolder` ends with '/' (empty: no files can be made).
    CHttpDownloadPool(CNetEngine* engine, std::string tempFolder);
    // Leaves the engine first: its tick must not run on a half-destroyed pool.
    ~CHttpDownloadPool() override { fn_vLeaveEngine(); }

    // 0 registered, 1 key already registered, 2 bad URL, bad mode or files not made.
    int fn_nAddDownload(const std::string& key, const std::string& url, uint32_t intervalSeconds,
                        int mode, uintptr_t userValue, HttpDownloadCallback callback);
    // 0 removed (with its files), 1 unknown key.
    int fn_nRemoveDownload(const std::string& key);
    // 0 when a file-mode result was copied over `destination`, 1 otherwise.
    int fn_nCopyDownloadedFile(const std::string& key, const std::string& destination);
    // 0 with the last content of a memory-mode resource (empty before its first
    // success), 1 otherwise.
    int fn_nGetDownloadedText(const std::string& key, std::string& text);

    // Starts a fetch for every resource that is due, then ticks the connections.
    bool fn_bOnTimer() override;

    // Seconds a resource waits after its `failures`-th failure in a row (1 or more):
    // HTTP_RETRY_FIRST_SECONDS doubled per earlier failure, at most
    // HTTP_RETRY_MAX_SECONDS or the resource's interval when that is shorter, never
    // less than HTTP_RETRY_FIRST_SECONDS.
    [[nodiscard]] static int64_t fn_nRetryDelaySeconds(uint32_t failures, uint32_t intervalSeconds);

    // The end of fetch `fetchId` of `key`: on success the result is kept (`content`
    // in mode 1, the temporary file in mode 0) and the callback is told.
    void fn_vOnFetchDone(const std::string& key, uint64_t fetchId, bool success,
                         std::string content);

private:
    struct Entry {
        std::string sUrl;
        std::string sHost;
        uint16_t usPort = 80;
        uint32_t nInterval = 0;
        int nMode = HTTP_DOWNLOAD_MEMORY;
        uintptr_t nUserValue = 0;
        HttpDownloadCallback fnCallback;
        int64_t nLastSuccess = 0;
        // Failures since the last success, and the time (seconds) before which the
        // resource is not fetched again because of them.
        uint32_t nFailures = 0;
        int64_t nRetryAt = 0;
        // The fetch under way, 0 when none.
        uint64_t nActiveFetch = 0;
        // Mode 0: the result file's path; mode 1: the last content.
        std::string sResult;
        std::string sTempPath;
    };
    // What a fetch needs of its entry, taken under the mutex.
    struct Fetch {
        std::string sKey;
        uint64_t nId;
        std::string sUrl;
        std::string sHost;
        uint16_t usPort;
        // Mode 0 only.
        std::string sTempPath;
    };

    void fn_vStartFetch(const Fetch& fetch);

    const std::string m_sTempFolder;
    std::mutex m_mxEntries;
    std::map<std::string, Entry> m_mEntries;
    unsigned m_nFileCounter = 0;
    uint64_t m_nNextFetch = 1;
};
