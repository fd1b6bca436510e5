// One running copy per user. The first copy holds the lock file "LarkspurA.lock"
// for its whole life and listens on the local socket "LarkspurA" beside it; a later
// launch finds the lock held and hands its command line to that socket.
#pragma once

#include "CCommandLineReceiver.h"
#include "CInstanceLock.h"
#include "CommandLineHandOver.h"

#include <chrono>
#include <string>

enum class InstanceClaim {
    First,        // this is the running copy; second launches reach it
    OtherRunning, // another copy holds the lock
    Alone,        // the lock or the socket could not be set up: this copy runs unreachable
};

class CSingleInstance {
public:
    // `folder` ends with '/'.
    explicit CSingleInstance(std::string folder,
                             std::chrono::milliseconds senderTimeLimit = HANDOVER_TIME_LIMIT);

    [[nodiscard]] InstanceClaim fn_eClaim();
    [[nodiscard]] std::string fn_sSocketPath() const;
    [[nodiscard]] std::string fn_sLockPath() const;
    void fn_vSetReceiver(CommandLineReceiver receiver);

private:
    std::string m_sFolder;
    CInstanceLock m_cLock;
    CCommandLineReceiver m_cReceiver;
};
