#include "NodeRuntime.h"

#include "CModuleVarRegistry.h"

#include <cstdlib>
#include <ctime>
#include <pthread.h>

namespace {
constexpr uint16_t DEFAULT_LISTEN_PORT = 5656;
} // namespace

std::string fn_sRegistryText(const std::string& key) {
    std::string value;
    CModuleVarRegistry::fn_pGet()->fn_bGetVar(key, value);
    return value;
}

uint16_t fn_nListenPort() {
    const std::string text = fn_sRegistryText("MAIN:g_nLISTEN_PORT");
    char* end = nullptr;
    long port = std::strtol(text.c_str(), &end, 10);
    return text.empty() || *end != '\0' || port < 0 || port > 65535 ? DEFAULT_LISTEN_PORT
                                                                    : static_cast<uint16_t>(port);
}

sigset_t fn_cBlockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

bool fn_bWaitForStop(const sigset_t& signals, long ms) {
    timespec limit = {ms / 1000, (ms % 1000) * 1000000};
    return sigtimedwait(&signals, nullptr, &limit) > 0;
}
