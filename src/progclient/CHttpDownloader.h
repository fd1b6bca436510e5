// The HTTP fetcher: downloads small resources in the background, keyed by a
// caller-chosen text, on a socket engine of its own. It accepts no incoming
// connections. Results in file mode live in "http_download_tmp/" of the data folder.
#pragma once

#include "CHttpDownloadPool.h"
#include "CNetEngine.h"
#include "CProtocol.h"

#include <memory>
#include <string>

class CHttpDownloader : public CProtocol {
public:
    CHttpDownloader() = default;
    ~CHttpDownloader() override;

    // The operations of CHttpDownloadPool; without a pool (before fn_vCreate) they
    // report 2, 1, 1 and 1.
    virtual int AddDownload(const std::string& key, const std::string& url,
                            uint32_t intervalSeconds, int mode, uintptr_t userValue,
                            HttpDownloadCallback callback);
    virtual int RemoveDownload(const std::string& key);
    virtual int CopyDownloadedFile(const std::string& key, const std::string& destination);
    virtual int GetDownloadedText(const std::string& key, std::string& text);

    // Makes the temporary folder under `dataFolder` (an existing one is fine; an
    // empty data folder gives no temporary folder), then the engine and its pool.
    virtual void fn_vCreate(const std::string& dataFolder);
    // False, starting nothing, without a temporary folder or before fn_vCreate.
    virtual bool fn_bStart();
    virtual void fn_vStop();
    // Stops, then deletes the engine and the pool with every connection.
    virtual void fn_vDelete();

    const std::string& fn_sTempFolder() const { return m_sTempFolder; }

private:
    std::string m_sTempFolder;
    std::unique_ptr<CNetEngine> m_pEngine;
    std::unique_ptr<CHttpDownloadPool> m_pPool;
};
