/*
 * Collects paths and hands them to the flush callback once FLUSH_SIZE are held, clearing them
 * whether or not the write succeeded.
 */
#include "CFoundBatch.h"

bool CFoundBatch::fn_bAdd(std::string path) {
    m_vPaths.push_back(std::move(path));
    // For example, the 20th path brings the size to 20, which is not below FLUSH_SIZE, so the
    // batch flushes and its result is returned.
    return m_vPaths.size() < FLUSH_SIZE || fn_bFinish();
}

bool CFoundBatch::fn_bFinish() {
    if (m_vPaths.empty())
        return true;
    const bool written = m_fnFlush(m_vPaths);
    m_vPaths.clear();
    return written;
}
