/*
 * Receives one HTTP fetch. Each received piece is split by the head reader into head and body
 * bytes. Body bytes go to the temporary file when one was opened, otherwise to an in-memory string
 * capped at HTTP_MEMORY_RESOURCE_MAX. On close the outcome is judged and passed to the pool with
 * the key and fetch id. For file mode, fn_bOpenFile has to run before the connect; otherwise the
 * body goes to memory.
 */
#include "CHttpDownloadConnection.h"

#include "CBufferGuard.h"
#include "CByteBuffer.h"
#include "CHttpDownloadPool.h"

CHttpDownloadConnection::CHttpDownloadConnection(CHttpDownloadPool* pool, std::string url,
                                                 std::string key, uint64_t fetchId)
    : CHttpGetConnection(pool, std::move(url)), m_pDownloadPool(pool), m_sKey(std::move(key)),
      m_nFetchId(fetchId) {}

bool CHttpDownloadConnection::fn_bOpenFile(const std::string& path) {
    // "wb" empties whatever an earlier fetch left in the temporary file.
    m_cFile.fn_vReset(std::fopen(path.c_str(), "wb"));
    return m_cFile.fn_bIsOpen();
}

CIntfPacket* CHttpDownloadConnection::fn_pDecodePacket(CByteBuffer* recvBuffer) {
    const size_t size = recvBuffer->fn_nLength();
    if (size > 0 && !fn_bFailed()) {
        const uint8_t* data = recvBuffer->fn_pData();
        // Before the blank line every byte goes to the head and none to the body; after it the
        // reader takes nothing, so the whole piece is body. In the piece that holds the blank
        // line, the bytes after it are the first body bytes.
        const size_t head = m_cHead.fn_nTake(data, size);
        if (m_cHead.fn_bOverflow())
            fn_vFail("response head too long");
        else
            fn_vTakeBody(data + head, size - head);
    }
    // The buffer is emptied on every path, even after a failure, so ignored bytes never pile up.
    recvBuffer->fn_vClear();
    return nullptr;
}

void CHttpDownloadConnection::fn_vTakeBody(const uint8_t* data, size_t size) {
    if (size == 0)
        return;
    if (m_cFile.fn_bIsOpen()) {
        // A short write is only remembered; reading goes on, and the fetch fails at close.
        if (std::fwrite(data, 1, size, m_cFile.fn_pGet()) != size)
            m_bWriteFailed = true;
        return;
    }
    // A memory-mode body may reach exactly HTTP_MEMORY_RESOURCE_MAX bytes; one byte more fails the
    // fetch.
    if (m_sContent.size() + size > HTTP_MEMORY_RESOURCE_MAX) {
        fn_vFail("resource larger than 1 MiB");
        return;
    }
    m_sContent.append(reinterpret_cast<const char*>(data), size);
}

void CHttpDownloadConnection::fn_vOnClose() {
    {
        // Bytes still buffered at close are decoded first, so the judgment below sees the whole
        // response; the guard ends with its scope, before the report.
        CRecvBufferGuard guard(*this);
        if (CByteBuffer* buffer = guard.fn_pBuffer())
            fn_pDecodePacket(buffer);
    }
    // A head that never completed or whose status is not 200 fails the fetch, whatever body
    // arrived.
    bool success = !fn_bFailed() && !m_bWriteFailed && m_cHead.fn_bIsOk();
    // A failed close of the file also fails the fetch, and the pool renames the temporary file
    // over the result only on success.
    if (m_cFile.fn_bIsOpen() && !m_cFile.fn_bClose())
        success = false;
    // Once the pool is closing no report is made, so fn_vOnFetchDone never runs on a pool being
    // torn down.
    if (!m_pDownloadPool->fn_bIsClosing())
        m_pDownloadPool->fn_vOnFetchDone(m_sKey, m_nFetchId, success, std::move(m_sContent));
}
