// One APR memory pool, a child of the runtime's root pool.
#pragma once

#include <apr_pools.h>

class CMemoryPool {
public:
    CMemoryPool(apr_pool_t* pool, bool owned) : m_pPool(pool), m_bOwned(owned) {}
    ~CMemoryPool();
    CMemoryPool(const CMemoryPool&) = delete;
    CMemoryPool& operator=(const CMemoryPool&) = delete;

    apr_pool_t* fn_pGetPool() const { return m_pPool; }

private:
    apr_pool_t* m_pPool;
    bool m_bOwned;
};
