// A readers/writer lock in which a waiting writer holds back new readers, and the
// active readers together hold the resource: the last reader out releases it,
// whichever thread that is. A thread that already holds a read lock and takes it
// again (a packet handler walking the connections inside a read pass) joins at once
// even while a writer waits; queueing it behind that writer would deadlock, since
// the writer waits for this very thread.
#pragma once

#include <condition_variable>
#include <mutex>

class CRWLock {
public:
    void fn_vReadLock();
    void fn_vReadUnlock();
    void fn_vWriteLock();
    void fn_vWriteUnlock();

    int fn_nActiveReaders();
    int fn_nWaitingWriters();

private:
    void fn_vTakeResource(std::unique_lock<std::mutex>& guard);
    // Read locks the calling thread holds on this lock (as far as it released them itself).
    int& fn_rHeldByThisThread();
    void fn_vForgetIfNone();
    void fn_vReleaseResource();

    std::mutex m_mxGuard;
    std::condition_variable m_cvResource;
    std::condition_variable m_cvQueue;
    bool m_bResourceHeld = false;
    int m_nActiveReaders = 0;
    int m_nQueuedReaders = 0;
    int m_nWaitingWriters = 0;
    unsigned m_nAdmission = 0; // counts the times a queue of readers was admitted
};

class CReadGuard {
public:
    explicit CReadGuard(CRWLock& lock) : m_rLock(lock) { m_rLock.fn_vReadLock(); }
    ~CReadGuard() { m_rLock.fn_vReadUnlock(); }
    CReadGuard(const CReadGuard&) = delete;
    CReadGuard& operator=(const CReadGuard&) = delete;

private:
    CRWLock& m_rLock;
};

class CWriteGuard {
public:
    explicit CWriteGuard(CRWLock& lock) : m_rLock(lock) { m_rLock.fn_vWriteLock(); }
    ~CWriteGuard() { m_rLock.fn_vWriteUnlock(); }
    CWriteGuard(const CWriteGuard&) = delete;
    CWriteGuard& operator=(const CWriteGuard&) = delete;

private:
    CRWLock& m_rLock;
};
