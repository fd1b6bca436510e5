#include "CFileHolder.h"

#include <unistd.h>

void CFileHolder::fn_vReset(std::FILE* file) {
    if (m_pFile && m_pFile != file)
        std::fclose(m_pFile);
    m_pFile = file;
}

bool CFileHolder::fn_bClose() {
    std::FILE* file = fn_pRelease();
    return !file || std::fclose(file) == 0;
}

bool CFileHolder::fn_bSyncToDisk() {
    return m_pFile && std::fflush(m_pFile) == 0 && ::fdatasync(fileno(m_pFile)) == 0;
}
