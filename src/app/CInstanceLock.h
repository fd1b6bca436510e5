// An exclusive lock on a file, held for the life of the object. The system drops it
// when the process ends in any way, so a crash never leaves a stale lock.
#pragma once

#include <QFile>

#include <memory>
#include <string>

enum class InstanceLockResult {
    Acquired,
    HeldByOther,
    Failed, // the lock file cannot be opened or locked
};

class CInstanceLock {
public:
    // Tries once, without waiting.
    [[nodiscard]] InstanceLockResult fn_eTryLock(const std::string& path);

private:
    std::unique_ptr<QFile> m_pFile;
};
