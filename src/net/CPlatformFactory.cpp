/*
 * Runs the APR runtime as one process-wide object: initialisation happens once under a mutex,
 * starts APR, ignores SIGPIPE, creates the root pool, records the start time and creates a thread
 * key. Memory pools are children of that root pool, each with a cap on the free memory its
 * allocator retains. Creating a pool first makes sure the runtime is up, so it can be the first
 * call made. Each mutex object gets a fresh pool of its own.
 */
#include "CPlatformFactory.h"

#include "CMemoryPool.h"
#include "CMutexObject.h"
#include "CTimeService.h"
#include "Exception.h"
#include "basicconfig.h"

#include <apr_general.h>
#include <apr_time.h>
#include <csignal>

CPlatformFactory& CPlatformFactory::fn_rGet() {
    static CPlatformFactory factory;
    return factory;
}

bool CPlatformFactory::fn_bInitRuntime() {
    std::lock_guard<std::mutex> guard(m_mxInit);
    if (m_bInitialised)
        return true;
    // A failed start leaves m_bInitialised false, so a later call tries the whole start again.
    if (apr_initialize() != APR_SUCCESS)
        return false;
    // A peer that resets a connection while we send must end that connection, not the
    // process: sends report the broken pipe as an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    if (apr_pool_create(&m_pRootPool, nullptr) != APR_SUCCESS) {
        apr_terminate();
        return false;
    }
    m_nStartMicros = static_cast<int64_t>(apr_time_now());
    apr_threadkey_private_create(&m_pThreadKey, nullptr, m_pRootPool);
    m_bInitialised = true;
    return true;
}

void CPlatformFactory::fn_vTerminateRuntime() {
    std::lock_guard<std::mutex> guard(m_mxInit);
    if (!m_bInitialised)
        return;
    apr_terminate();
    m_pRootPool = nullptr;
    m_pThreadKey = nullptr;
    m_bInitialised = false;
}

CMemoryPool* CPlatformFactory::fn_pCreateMemoryPool() {
    if (!fn_bInitRuntime())
        throw MemoryPoolException();
    apr_pool_t* pool = nullptr;
    if (apr_pool_create(&pool, m_pRootPool) != APR_SUCCESS || !pool)
        throw MemoryPoolException();
    // Caps the memory this pool's allocator keeps after frees at MEMORY_POOL_MAX_FREE instead of
    // holding all of it.
    apr_allocator_max_free_set(apr_pool_allocator_get(pool), MEMORY_POOL_MAX_FREE);
    return new CMemoryPool(pool, true);
}

void CPlatformFactory::fn_vDestroy(CMemoryPool* pool) {
    delete pool;
}

CMutexObject* CPlatformFactory::fn_pCreateMutex() {
    return new CMutexObject(fn_pCreateMemoryPool());
}

void CPlatformFactory::fn_vDestroy(CMutexObject* mutex) {
    delete mutex;
}

CTimeService* CPlatformFactory::fn_pGetTimeService() {
    return CTimeService::fn_pGet();
}
