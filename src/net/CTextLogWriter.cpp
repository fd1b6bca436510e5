/*
 * Keeps one process-wide set of text log files behind a mutex. fn_vSetBasePath fixes the name
 * prefix and start time, and fn_nOpenLog then opens files into consecutive slots and returns the
 * slot index. fn_bWriteLog appends through that index.
 */
#include "CTextLogWriter.h"

#include "CTimeService.h"

CTextLogWriter* CTextLogWriter::fn_pGet() {
    static CTextLogWriter writer;
    return &writer;
}

CTextLogWriter::~CTextLogWriter() {
    fn_vCloseAll();
}

void CTextLogWriter::fn_vSetBasePath(const std::string& path) {
    std::lock_guard<std::mutex> guard(m_mxLogs);
    m_sBasePath = path;
    m_nBaseTime = fn_nNowMillis();
}

int CTextLogWriter::fn_nOpenLog(const char* name) {
    std::lock_guard<std::mutex> guard(m_mxLogs);
    // At most MAX_TEXT_LOGS - 1 logs can be open; a null name also gives -1.
    if (!name || m_nOpen >= MAX_TEXT_LOGS - 1)
        return -1;
    std::string file = m_sBasePath + "_" + name + "_" +
                       std::to_string(static_cast<uint32_t>(m_nBaseTime)) + ".txt";
    CFileHolder log(std::fopen(file.c_str(), "w"));
    if (!log.fn_bIsOpen())
        return -1;
    m_aFiles[m_nOpen] = std::move(log);
    return m_nOpen++;
}

bool CTextLogWriter::fn_bWriteLog(int index, const char* text, bool flush) {
    std::lock_guard<std::mutex> guard(m_mxLogs);
    if (index < 0 || index >= m_nOpen || !m_aFiles[index].fn_bIsOpen() || !text)
        return false;
    std::FILE* log = m_aFiles[index].fn_pGet();
    std::fputs(text, log);
    if (flush)
        std::fflush(log);
    return true;
}

void CTextLogWriter::fn_vCloseAll() {
    std::lock_guard<std::mutex> guard(m_mxLogs);
    // Closing resets the count, so every index handed out earlier then fails in fn_bWriteLog until
    // the logs are opened again.
    for (int i = 0; i < m_nOpen; ++i)
        m_aFiles[i].fn_vReset();
    m_nOpen = 0;
}
