/*
 * Frees the wrapped APR pool on destruction, only when it is owned.
 */
#include "CMemoryPool.h"

CMemoryPool::~CMemoryPool() {
    if (m_bOwned && m_pPool)
        apr_pool_destroy(m_pPool);
}
