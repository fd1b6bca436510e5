// SIGINT and SIGTERM ask the node to stop: installed for the life of the object.
#pragma once

#include <csignal>

class CNodeSignals {
public:
    CNodeSignals();
    ~CNodeSignals();
    CNodeSignals(const CNodeSignals&) = delete;
    CNodeSignals& operator=(const CNodeSignals&) = delete;

    [[nodiscard]] static bool fn_bStopAsked();
    // Sleeps up to `ms`, returning early when a stop is asked.
    static void fn_vSleep(int ms);

private:
    struct sigaction m_aOld[2];
};
