/*
 * Tests CRWLock, a reader-writer lock in which a waiting writer holds back new readers from other
 * threads, while a thread that already holds a read lock can take another without deadlocking. It
 * also checks that readers share the lock, that a read lock can be released by a thread that never
 * took it, and that CWriteGuard and CReadGuard keep writers exclusive under load. The tests wait
 * on the lock's own counters and use short sleeps to give blocked threads time to move, if the
 * lock would let them.
 */
#include "CRWLock.h"

#include "NetTestSupport.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

// The late reader starts only after fn_nWaitingWriters shows the writer queued, so if the late
// reader is still blocked, the writer is what holds it back.
TEST(RWLock, AWaitingWriterHoldsBackNewReaders) {
    CRWLock lock;
    std::atomic<int> order{0};
    std::atomic<int> writerAt{-1}, lateReaderAt{-1};

    lock.fn_vReadLock(); // an active reader
    std::thread writer([&] {
        lock.fn_vWriteLock();
        writerAt = order++;
        lock.fn_vWriteUnlock();
    });
    ASSERT_TRUE(fn_bWaitFor([&] { return lock.fn_nWaitingWriters() == 1; }));
    std::thread lateReader([&] {
        lock.fn_vReadLock();
        lateReaderAt = order++;
        lock.fn_vReadUnlock();
    });
    // The late reader must not join the active reader while the writer waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(lock.fn_nActiveReaders(), 1);
    EXPECT_EQ(lateReaderAt.load(), -1);
    EXPECT_EQ(writerAt.load(), -1);
    // Releasing the only active read lock lets the writer in; the late reader then gets its turn,
    // and both threads finish.
    lock.fn_vReadUnlock();
    writer.join();
    lateReader.join();
    EXPECT_NE(writerAt.load(), -1);
    EXPECT_NE(lateReaderAt.load(), -1);
}

// After one of the two read locks is released, the writer still waits. The second release comes
// from a new thread and lets the writer in, so the reader count is not tied to the thread that
// locked.
TEST(RWLock, ReadersShareAndTheLastOneReleasesOnAnotherThread) {
    CRWLock lock;
    lock.fn_vReadLock();
    lock.fn_vReadLock();
    EXPECT_EQ(lock.fn_nActiveReaders(), 2);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        lock.fn_vWriteLock();
        written = true;
        lock.fn_vWriteUnlock();
    });
    lock.fn_vReadUnlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(written.load());
    // The remaining read lock is released by a thread that never took it.
    std::thread([&] { lock.fn_vReadUnlock(); }).join();
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(lock.fn_nActiveReaders(), 0);
}

// Four writer threads and four reader threads run 2000 passes each. shared is a plain int changed
// only under the write guard, so reaching 4 × 2000 = 8000 means no increment was lost. A non-zero
// readersInside inside a write guard would mean a reader overlapped a writer.
TEST(RWLock, ManyThreadsKeepWritersExclusive) {
    CRWLock lock;
    int shared = 0;
    std::atomic<int> readersInside{0};
    std::atomic<bool> violation{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                CWriteGuard guard(lock);
                if (readersInside.load() != 0)
                    violation = true;
                ++shared;
            }
        });
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                CReadGuard guard(lock);
                ++readersInside;
                // The volatile read keeps the reader's access to shared from being optimised away.
                volatile int seen = shared;
                (void)seen;
                --readersInside;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(shared, 8000);
    EXPECT_FALSE(violation.load());
}

TEST(RWLock, ANestedReadOnOneThreadPassesAWaitingWriter) {
    CRWLock lock;
    std::atomic<bool> written{false};
    lock.fn_vReadLock();
    std::thread writer([&] {
        lock.fn_vWriteLock();
        written = true;
        lock.fn_vWriteUnlock();
    });
    ASSERT_TRUE(fn_bWaitFor([&] { return lock.fn_nWaitingWriters() == 1; }));
    // The same thread reads again (a handler walking the connections inside a pass).
    // Queued behind the writer, which waits for this thread, it would never return.
    std::atomic<bool> nested{false};
    // A deadlock here would hang the whole test run, so the watchdog ends the process with _Exit
    // if the nested read has not returned after 5 s.
    std::thread watchdog([&] {
        if (!fn_bWaitFor([&] { return nested.load(); }, 5000)) {
            std::fprintf(stderr, "a nested read lock deadlocked behind a waiting writer\n");
            std::_Exit(1);
        }
    });
    lock.fn_vReadLock();
    nested = true;
    watchdog.join();
    EXPECT_EQ(lock.fn_nActiveReaders(), 2);
    EXPECT_FALSE(written.load());
    // Another thread still queues behind the writer.
    std::atomic<bool> lateRead{false};
    std::thread lateReader([&] {
        lock.fn_vReadLock();
        lateRead = true;
        lock.fn_vReadUnlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(lateRead.load());
    // There is one release for each read lock this thread holds, and the writer gets in only after
    // the second one.
    lock.fn_vReadUnlock();
    lock.fn_vReadUnlock();
    writer.join();
    lateReader.join();
    EXPECT_TRUE(written.load());
    EXPECT_TRUE(lateRead.load());
}
