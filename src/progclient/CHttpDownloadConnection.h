// One fetch of the HTTP fetcher: the response head is read as it arrives, and the
// body goes straight to the resource's temporary file (mode 0) or to memory (mode 1).
#pragma once

#include "CFileHolder.h"
#include "CHttpGetConnection.h"
#include "CHttpHeadReader.h"

#include <string>

class CHttpDownloadPool;

class CHttpDownloadConnection : public CHttpGetConnection {
public:
    CHttpDownloadConnection(CHttpDownloadPool* pool, std::string url, std::string key,
                            uint64_t fetchId);

    // Mode 0: opens the temporary file for writing, emptying it.
    bool fn_bOpenFile(const std::string& path);

    // Consumes every buffered byte; never yields a packet.
    CIntfPacket* fn_pDecodePacket(CByteBuffer* recvBuffer) override;
    // Reports the fetch's outcome to the pool.
    void fn_vOnClose() override;

private:
    void fn_vTakeBody(const uint8_t* data, size_t size);

    CHttpDownloadPool* m_pDownloadPool;
    std::string m_sKey;
    uint64_t m_nFetchId;
    CFileHolder m_cFile;
    bool m_bWriteFailed = false;
    std::string m_sContent;
    CHttpHeadReader m_cHead{HTTP_HEAD_MAX};
};
