/*
 * Takes a non-blocking exclusive flock on the opened file and keeps the QFile, so the lock lasts
 * while the object does.
 */
#include "CInstanceLock.h"

#include <cerrno>
#include <sys/file.h>

InstanceLockResult CInstanceLock::fn_eTryLock(const std::string& path) {
    // Once acquired, later calls succeed at once.
    if (m_pFile)
        return InstanceLockResult::Acquired;
    auto file = std::make_unique<QFile>(QString::fromStdString(path));
    if (!file->open(QIODevice::ReadWrite))
        return InstanceLockResult::Failed;
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (flock(file->handle(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? InstanceLockResult::HeldByOther : InstanceLockResult::Failed;
    m_pFile = std::move(file);
    return InstanceLockResult::Acquired;
}
