/*
 * Blocks SIGINT and SIGTERM and takes them by timed waits. The mask reaches only the calling
 * thread and the threads it creates afterwards.
 */
#include "NodeRuntime.h"

#include <ctime>
#include <pthread.h>

sigset_t fn_cBlockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

bool fn_bWaitForStop(const sigset_t& signals, long ms) {
    // 1500 ms becomes 1 s and 500000000 ns. A timeout or interruption returns -1, which gives
    // false.
    timespec limit = {ms / 1000, (ms % 1000) * 1000000};
    return sigtimedwait(&signals, nullptr, &limit) > 0;
}
