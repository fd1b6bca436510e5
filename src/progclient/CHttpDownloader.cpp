/*
 * Owns a socket engine and one download pool on it, and forwards the four resource operations to
 * the pool. The calls run as fn_vCreate, fn_bStart, fn_vStop, then fn_vDelete. The pool is given
 * the engine's pointer, so it is built after the engine and destroyed before it.
 */
#include "CHttpDownloader.h"

#include "Folders.h"

CHttpDownloader::~CHttpDownloader() {
    // Stopping comes first, so the engine no longer runs when the pool goes.
    fn_vDelete();
}

int CHttpDownloader::AddDownload(const std::string& key, const std::string& url,
                                 uint32_t intervalSeconds, int mode, uintptr_t userValue,
                                 HttpDownloadCallback callback) {
    if (!m_pPool)
        return 2;
    return m_pPool->fn_nAddDownload(key, url, intervalSeconds, mode, userValue,
                                    std::move(callback));
}

int CHttpDownloader::RemoveDownload(const std::string& key) {
    return m_pPool ? m_pPool->fn_nRemoveDownload(key) : 1;
}

int CHttpDownloader::CopyDownloadedFile(const std::string& key, const std::string& destination) {
    return m_pPool ? m_pPool->fn_nCopyDownloadedFile(key, destination) : 1;
}

int CHttpDownloader::GetDownloadedText(const std::string& key, std::string& text) {
    return m_pPool ? m_pPool->fn_nGetDownloadedText(key, text) : 1;
}

void CHttpDownloader::fn_vCreate(const std::string& dataFolder) {
    // A second call keeps the existing engine, pool and temporary folder.
    if (m_pEngine)
        return;
    m_sTempFolder.clear();
    if (!dataFolder.empty()) {
        m_sTempFolder = dataFolder;
        // "/data" and "/data/" both give "/data/http_download_tmp/".
        if (m_sTempFolder.back() != '/')
            m_sTempFolder += '/';
        m_sTempFolder += "http_download_tmp/";
        // A folder that cannot be made fails each file-mode registration instead.
        fn_bMakeFolders(m_sTempFolder);
    }
    m_pEngine = std::make_unique<CNetEngine>();
    m_pPool = std::make_unique<CHttpDownloadPool>(m_pEngine.get(), m_sTempFolder);
}

bool CHttpDownloader::fn_bStart() {
    // With an empty temporary folder nothing starts, memory-mode resources included.
    if (!m_pEngine || m_sTempFolder.empty())
        return false;
    return m_pEngine->fn_vStartEngine() && m_pEngine->fn_vStartMonitor();
}

void CHttpDownloader::fn_vStop() {
    if (!m_pEngine)
        return;
    // The monitor stops before the engine, the reverse of the order in fn_bStart.
    m_pEngine->fn_vStopMonitor();
    m_pEngine->fn_vStopEngine();
}

void CHttpDownloader::fn_vDelete() {
    fn_vStop();
    // The pool goes before the engine it was given.
    m_pPool.reset();
    m_pEngine.reset();
}
