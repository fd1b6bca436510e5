/*
 * Keeps the registered resources in a map under one mutex and starts their fetches from its timer
 * tick. fn_bOnTimer picks due entries under the lock, gives each a fresh fetch id and starts the
 * connections outside it. Each connection ends in fn_vOnFetchDone, which accepts only the entry's
 * current fetch id and, on success, stores the result and calls the registrant's callback once the
 * lock is released. A file-mode entry owns two files in the temporary folder: the result and a
 * .tmp that the fetch writes into. Both are created at registration and removed with the entry.
 */
#include "CHttpDownloadPool.h"

#include "CFileHolder.h"
#include "CHttpDownloadConnection.h"
#include "CTimeService.h"
#include "HttpUrl.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {
int64_t nowSeconds() {
    // Whole seconds of the time service's microsecond clock.
    return CTimeService::fn_pGet()->fn_nGetMicros() / 1000000;
}

// Keys name files of the temporary folder: they must stay inside it.
bool isPlainFileName(const std::string& key) {
    // Refuses empty, "." and "..", and any '/' or NUL; the two-character std::string is needed
    // because a plain "/\0" literal would end at the NUL.
    return !key.empty() && key != "." && key != ".." &&
           key.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

bool createEmpty(const std::string& path) {
    CFileHolder file(std::fopen(path.c_str(), "wb"));
    // Opening with "wb" leaves an empty file; a failed close counts as not made.
    return file.fn_bIsOpen() && file.fn_bClose();
}
} // namespace

CHttpDownloadPool::CHttpDownloadPool(CNetEngine* engine, std::string tempFolder)
    : CConnectionsPool(engine), m_sTempFolder(std::move(tempFolder)) {}

int CHttpDownloadPool::fn_nAddDownload(const std::string& key, const std::string& url,
                                       uint32_t intervalSeconds, int mode, uintptr_t userValue,
                                       HttpDownloadCallback callback) {
    // The mode is checked before the lock is taken, so a bad mode is refused at once.
    if (mode != HTTP_DOWNLOAD_FILE && mode != HTTP_DOWNLOAD_MEMORY)
        return 2;
    std::lock_guard<std::mutex> lock(m_mxEntries);
    // Registering a key again is refused, not merged; the existing entry is left as it is.
    if (m_mEntries.count(key))
        return 1;
    Entry entry;
    if (!fn_bSplitHttpUrl(url, entry.sHost, entry.usPort))
        return 2;
    entry.sUrl = url;
    entry.nInterval = intervalSeconds;
    entry.nMode = mode;
    entry.nUserValue = userValue;
    entry.fnCallback = std::move(callback);
    if (mode == HTTP_DOWNLOAD_FILE) {
        if (m_sTempFolder.empty() || !isPlainFileName(key))
            return 2;
        // The counter keeps paths distinct across re-registrations of the same key: key "news"
        // with counter 3 gives <folder>news_3 and <folder>news_3.tmp.
        entry.sResult = m_sTempFolder + key + "_" + std::to_string(m_nFileCounter++);
        entry.sTempPath = entry.sResult + ".tmp";
        // Both files exist from the start, so copying a result before the first success gives an
        // empty file; if either cannot be made, both are removed.
        if (!createEmpty(entry.sResult) || !createEmpty(entry.sTempPath)) {
            std::remove(entry.sResult.c_str());
            std::remove(entry.sTempPath.c_str());
            return 2;
        }
    }
    m_mEntries.emplace(key, std::move(entry));
    return 0;
}

int CHttpDownloadPool::fn_nRemoveDownload(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mxEntries);
    auto found = m_mEntries.find(key);
    if (found == m_mEntries.end())
        return 1;
    // Removing during a fetch is allowed: that fetch's later report finds no entry and is dropped.
    if (found->second.nMode == HTTP_DOWNLOAD_FILE) {
        std::remove(found->second.sResult.c_str());
        std::remove(found->second.sTempPath.c_str());
    }
    m_mEntries.erase(found);
    return 0;
}

int CHttpDownloadPool::fn_nCopyDownloadedFile(const std::string& key,
                                              const std::string& destination) {
    std::lock_guard<std::mutex> lock(m_mxEntries);
    auto found = m_mEntries.find(key);
    if (found == m_mEntries.end() || found->second.nMode != HTTP_DOWNLOAD_FILE)
        return 1;
    std::error_code error;
    // With an error_code, copy_file reports failure through it instead of throwing.
    std::filesystem::copy_file(found->second.sResult, destination,
                               std::filesystem::copy_options::overwrite_existing, error);
    return error ? 1 : 0;
}

int CHttpDownloadPool::fn_nGetDownloadedText(const std::string& key, std::string& text) {
    std::lock_guard<std::mutex> lock(m_mxEntries);
    auto found = m_mEntries.find(key);
    if (found == m_mEntries.end() || found->second.nMode != HTTP_DOWNLOAD_MEMORY)
        return 1;
    // A copy of the text as of this call; it is empty until the first success.
    text = found->second.sResult;
    return 0;
}

bool CHttpDownloadPool::fn_bOnTimer() {
    if (!fn_bIsStopped()) {
        const int64_t now = nowSeconds();
        std::vector<Fetch> due;
        {
            std::lock_guard<std::mutex> lock(m_mxEntries);
            for (auto& [key, entry] : m_mEntries) {
                // An entry is skipped while a fetch is under way, so one key never has two. Only a
                // success moves nLastSuccess: with interval 60 and a last success at 1000, the
                // entry is due from 1061.
                if (entry.nActiveFetch != 0 ||
                    now <= entry.nLastSuccess + static_cast<int64_t>(entry.nInterval))
                    continue;
                // Ids start at 1 and only grow, so 0 can mean no fetch, and a report from an
                // earlier entry with the same key never matches.
                entry.nActiveFetch = m_nNextFetch++;
                due.push_back({key, entry.nActiveFetch, entry.sUrl, entry.sHost, entry.usPort,
                               entry.sTempPath});
            }
        }
        // Connects (and host look-ups) run outside the mutex.
        for (const Fetch& fetch : due)
            fn_vStartFetch(fetch);
    }
    // The base tick is called even when stopped, so connections already made still get their
    // timers.
    return CConnectionsPool::fn_bOnTimer();
}

void CHttpDownloadPool::fn_vStartFetch(const Fetch& fetch) {
    auto* connection = new CHttpDownloadConnection(this, fetch.sUrl, fetch.sKey, fetch.nId);
    // Memory-mode fetches have no temporary path and open no file; the connect is tried only once
    // the file is open.
    bool started = (fetch.sTempPath.empty() || connection->fn_bOpenFile(fetch.sTempPath)) &&
                   connection->fn_bConnect(fetch.sHost.c_str(), fetch.usPort);
    if (started)
        fn_vAddConnection(connection);
    else
        connection->fn_vDestroy(); // reports the failure: the entry is due again
}

void CHttpDownloadPool::fn_vOnFetchDone(const std::string& key, uint64_t fetchId, bool success,
                                        std::string content) {
    HttpDownloadCallback callback;
    uintptr_t userValue = 0;
    {
        std::lock_guard<std::mutex> lock(m_mxEntries);
        auto found = m_mEntries.find(key);
        // A report for a removed entry, or for a fetch the entry no longer waits for, changes
        // nothing.
        if (found == m_mEntries.end() || found->second.nActiveFetch != fetchId)
            return;
        Entry& entry = found->second;
        // Cleared before the success check, so a failed fetch leaves the entry free to be picked
        // by the next tick.
        entry.nActiveFetch = 0;
        if (!success)
            return;
        // A file result is replaced whole, so it always holds the last complete fetch;
        // when that fails the previous one stays.
        if (entry.nMode == HTTP_DOWNLOAD_MEMORY)
            entry.sResult = std::move(content);
        else
            std::rename(entry.sTempPath.c_str(), entry.sResult.c_str());
        entry.nLastSuccess = nowSeconds();
        // The callback and value are copied out so the call runs after the lock is released; a
        // callback that calls back into the pool would otherwise block on m_mxEntries.
        callback = entry.fnCallback;
        userValue = entry.nUserValue;
    }
    if (callback)
        callback(userValue, key);
}
