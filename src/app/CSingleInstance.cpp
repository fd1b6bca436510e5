/*
 * Decides whether this launch is the one running copy of the program. It first tries the lock file
 * at the socket path plus ".lock". Only the lock holder opens the listening socket, so a later
 * launch gets OtherRunning.
 */
#include "CSingleInstance.h"

#include "InstanceFolder.h"

CSingleInstance::CSingleInstance(std::string folder, std::chrono::milliseconds senderTimeLimit)
    : m_sFolder(std::move(folder)), m_cReceiver(senderTimeLimit) {}

std::string CSingleInstance::fn_sSocketPath() const {
    return m_sFolder + INSTANCE_NAME;
}

std::string CSingleInstance::fn_sLockPath() const {
    return fn_sSocketPath() + ".lock";
}

InstanceClaim CSingleInstance::fn_eClaim() {
    switch (m_cLock.fn_eTryLock(fn_sLockPath())) {
    case InstanceLockResult::HeldByOther:
        return InstanceClaim::OtherRunning;
    // A lock that cannot be set up at all does not stop start-up: the copy runs alone without a
    // listening socket.
    case InstanceLockResult::Failed:
        return InstanceClaim::Alone;
    case InstanceLockResult::Acquired:
        break;
    }
    return m_cReceiver.fn_bListen(fn_sSocketPath()) ? InstanceClaim::First : InstanceClaim::Alone;
}

void CSingleInstance::fn_vSetReceiver(CommandLineReceiver receiver) {
    m_cReceiver.fn_vSetReceiver(std::move(receiver));
}
