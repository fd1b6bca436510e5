#include "ServeCommand.h"

#include "CPortal.h"
#include "CProgServer.h"
#include "CServerStore.h"
#include "CStoreWorker.h"
#include "ServerLimits.h"
#include "ServerLog.h"

#include <chrono>
#include <csignal>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>

namespace {
constexpr int PORTAL_START_WAIT_MS = 10000;

// SIGINT and SIGTERM are taken by sigwait on the main thread; every thread started
// after this inherits the blocked mask. A peer that resets a connection ends only
// that connection.
sigset_t blockStopSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return stopSignals;
}

// Every contact and every portal connection holds a descriptor: the soft limit
// (often 1024) is raised to the hard one.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}
} // namespace

ServerExit fn_eRunServe(const ServerOptions& options) {
    if (!options.vArgs.empty()) {
        fn_vServerStatus("serve takes no arguments ('%s' given)", options.vArgs.front().c_str());
        return EXIT_BAD_INPUT;
    }
    const sigset_t stopSignals = blockStopSignals();
    raiseDescriptorLimit();
    auto writeStore = fn_pOpenCommandStore(options);
    auto readStore = writeStore ? fn_pOpenCommandStore(options) : nullptr;
    if (!readStore)
        return EXIT_FAILED;
    CStoreWorker worker(std::move(writeStore), STORE_QUEUE_JOBS, STORE_QUEUE_BYTES);
    CProgServer progServer(worker);
    CPortal portal(std::move(readStore), worker);
    if (!progServer.fn_bListen(options.sHttpAddress, options.usProgPort) ||
        !portal.fn_bListen(options.sHttpAddress, options.usHttpPort))
        return EXIT_FAILED;
    std::jthread contacts([&] { progServer.fn_vRun(); });
    std::jthread web([&] { portal.fn_vRun(); });
    // The portal can only be stopped once it serves; the status lines tell scripts
    // and tests that it does.
    for (int waited = 0; !portal.fn_bRunning(); ++waited) {
        if (waited == PORTAL_START_WAIT_MS) {
            fn_vServerStatus("the portal did not start serving");
            progServer.fn_vStop();
            return EXIT_FAILED;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    fn_vServerStatus("program server listening on %s:%u", options.sHttpAddress.c_str(),
                     progServer.fn_usPort());
    fn_vServerStatus("portal listening on %s:%u", options.sHttpAddress.c_str(), portal.fn_usPort());

    int signal = 0;
    sigwait(&stopSignals, &signal);
    fn_vServerStatus("stopping on signal %d", signal);
    portal.fn_vStop();
    progServer.fn_vStop();
    web.join();
    contacts.join();
    // What the contacts and the portal posted is stored before the process ends.
    worker.fn_vDrain();
    fn_vServerStatus("stopped");
    return EXIT_DONE;
}
