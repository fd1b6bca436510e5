// A non-nested APR mutex with a memory pool of its own.
#pragma once

#include <apr_errno.h>
#include <apr_thread_mutex.h>
#include <atomic>

class CMemoryPool;

class CMutexObject {
public:
    explicit CMutexObject(CMemoryPool* pool);
    ~CMutexObject();
    CMutexObject(const CMutexObject&) = delete;
    CMutexObject& operator=(const CMutexObject&) = delete;

    [[nodiscard]] bool fn_bLock();
    [[nodiscard]] bool fn_bUnlock();
    apr_status_t fn_nLastStatus() const { return m_nStatus; }

private:
    CMemoryPool* m_pPool;
    apr_thread_mutex_t* m_pMutex = nullptr;
    // Written by whichever thread locked or unlocked last.
    std::atomic<apr_status_t> m_nStatus{APR_SUCCESS};
};
