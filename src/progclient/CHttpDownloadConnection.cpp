#include "CHttpDownloadConnection.h"

#include "CBufferGuard.h"
#include "CByteBuffer.h"
#include "CHttpDownloadPool.h"

CHttpDownloadConnection::CHttpDownloadConnection(CHttpDownloadPool* pool, std::string url,
                                                 std::string key, uint64_t fetchId)
    : CHttpGetConnection(pool, std::move(url)), m_sKey(std::move(key)), m_nFetchId(fetchId) {}

CHttpDownloadConnection::~CHttpDownloadConnection() {
    if (m_pFile)
        std::fclose(m_pFile);
}

bool CHttpDownloadConnection::fn_bOpenFile(const std::string& path) {
    m_pFile = std::fopen(path.c_str(), "wb");
    return m_pFile != nullptr;
}

CIntfPacket* CHttpDownloadConnection::fn_pDecodePacket(CByteBuffer* recvBuffer) {
    const size_t size = recvBuffer->fn_nLength();
    if (size > 0 && !fn_bFailed()) {
        const uint8_t* data = recvBuffer->fn_pData();
        const size_t head = m_cHead.fn_nTake(data, size);
        if (m_cHead.fn_bOverflow())
            fn_vFail("response head too long");
        else
            fn_vTakeBody(data + head, size - head);
    }
    recvBuffer->fn_vClear();
    return nullptr;
}

void CHttpDownloadConnection::fn_vTakeBody(const uint8_t* data, size_t size) {
    if (size == 0)
        return;
    if (m_cFile.fn_bIsOpen()) {
        if (std::fwrite(data, 1, size, m_cFile.fn_pGet()) != size)
            m_bWriteFailed = true;
        return;
    }
    if (m_sContent.size() + size > HTTP_MEMORY_RESOURCE_MAX) {
        fn_vFail("resource larger than 1 MiB");
        return;
    }
    m_sContent.append(reinterpret_cast<const char*>(data), size);
}

void CHttpDownloadConnection::fn_vOnClose() {
    if (CByteBuffer* buffer = fn_pLockRecvBuffer())
        fn_pDecodePacket(buffer);
    fn_vUnlockRecvBuffer();
    bool success = !fn_bFailed() && !m_bWriteFailed && m_cHead.fn_bIsOk();
    if (m_pFile) {
        if (std::fclose(m_pFile) != 0)
            success = false;
        m_pFile = nullptr;
    }
    // While the pool itself is being destroyed it is no fetcher pool any more.
    if (auto* pool = dynamic_cast<CHttpDownloadPool*>(fn_pGetPool()))
        pool->fn_vOnFetchDone(m_sKey, m_nFetchId, success, std::move(m_sContent));
}
