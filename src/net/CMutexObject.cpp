/*
 * Wraps an APR thread mutex created in a memory pool that the object takes over and destroys; each
 * call records its APR status in m_nStatus, with APR_EINIT when there is no mutex.
 */
#include "CMutexObject.h"

#include "CMemoryPool.h"
#include "CPlatformFactory.h"

CMutexObject::CMutexObject(CMemoryPool* pool) : m_pPool(pool) {
    m_nStatus =
        apr_thread_mutex_create(&m_pMutex, APR_THREAD_MUTEX_UNNESTED, m_pPool->fn_pGetPool());
}

CMutexObject::~CMutexObject() {
    if (m_pMutex)
        apr_thread_mutex_destroy(m_pMutex);
    CPlatformFactory::fn_rGet().fn_vDestroy(m_pPool);
}

bool CMutexObject::fn_bLock() {
    m_nStatus = m_pMutex ? apr_thread_mutex_lock(m_pMutex) : APR_EINIT;
    return m_nStatus == APR_SUCCESS;
}

bool CMutexObject::fn_bUnlock() {
    m_nStatus = m_pMutex ? apr_thread_mutex_unlock(m_pMutex) : APR_EINIT;
    return m_nStatus == APR_SUCCESS;
}
