/*
 * Closing for the stream holder; resetting to the stream already held leaves it open.
 */
#include "CFileHolder.h"

void CFileHolder::fn_vReset(std::FILE* file) {
    if (m_pFile && m_pFile != file)
        std::fclose(m_pFile);
    m_pFile = file;
}

bool CFileHolder::fn_bClose() {
    std::FILE* file = fn_pRelease();
    return !file || std::fclose(file) == 0;
}
