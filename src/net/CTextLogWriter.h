// Per-name text logs under the log folder, named "<base>_<name>_<time>.txt".
#pragma once

#include "CFileHolder.h"
#include "basicconfig.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

class CTextLogWriter {
public:
    static CTextLogWriter* fn_pGet();

    void fn_vSetBasePath(const std::string& path);
    // Index of a newly opened log, or -1.
    int fn_nOpenLog(const char* name);
    bool fn_bWriteLog(int index, const char* text, bool flush);
    void fn_vCloseAll();

private:
    CTextLogWriter() = default;
    ~CTextLogWriter();

    std::mutex m_mxLogs;
    std::string m_sBasePath;
    int64_t m_nBaseTime = 0;
    std::array<CFileHolder, MAX_TEXT_LOGS> m_aFiles;
    int m_nOpen = 0;
};
