// The process-wide runtime factory: starts and ends APR and hands out memory
// pools, the time service and mutex objects.
#pragma once

#include <apr_pools.h>
#include <apr_thread_proc.h>
#include <cstdint>
#include <mutex>

class CMemoryPool;
class CMutexObject;
class CTimeService;

class CPlatformFactory {
public:
    static CPlatformFactory& fn_rGet();

    // Starts APR and creates the root pool; safe to call more than once.
    [[nodiscard]] bool fn_bInitRuntime();
    void fn_vTerminateRuntime();

    // A new child of the root pool; throws MemoryPoolException when none can be made.
    [[nodiscard]] CMemoryPool* fn_pCreateMemoryPool();
    void fn_vDestroy(CMemoryPool* pool);
    [[nodiscard]] CMutexObject* fn_pCreateMutex();
    void fn_vDestroy(CMutexObject* mutex);
    CTimeService* fn_pGetTimeService();

    int64_t fn_nStartMicros() const { return m_nStartMicros; }

private:
    CPlatformFactory() = default;

    std::mutex m_mxInit;
    bool m_bInitialised = false;
    apr_pool_t* m_pRootPool = nullptr;
    apr_threadkey_t* m_pThreadKey = nullptr;
    int64_t m_nStartMicros = 0;
};
