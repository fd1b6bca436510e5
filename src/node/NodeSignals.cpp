/*
 * Installs SIGINT and SIGTERM handlers that only set a flag, and restores the previous handlers on
 * destruction. Callers poll or sleep against that flag.
 */
#include "NodeSignals.h"

#include <chrono>
#include <thread>

namespace {
// The flag is never reset, so a stop asked once stays asked, even after the object restores the
// old handlers.
volatile std::sig_atomic_t g_bStop = 0;

void onSignal(int) {
    g_bStop = 1;
}
} // namespace

CNodeSignals::CNodeSignals() {
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &m_aOld[0]);
    sigaction(SIGTERM, &action, &m_aOld[1]);
}

CNodeSignals::~CNodeSignals() {
    sigaction(SIGINT, &m_aOld[0], nullptr);
    sigaction(SIGTERM, &m_aOld[1], nullptr);
}

bool CNodeSignals::fn_bStopAsked() {
    return g_bStop != 0;
}

void CNodeSignals::fn_vSleep(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!fn_bStopAsked() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}
