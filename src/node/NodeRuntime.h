// What the long-running node commands share: the listen port and local address
// from the settings, and the stop signals taken on the main thread.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

// A module variable's text; empty when it is not set.
std::string fn_sRegistryText(const std::string& key);
// "ListenPort" from the settings, or the default port when it is unset or invalid.
uint16_t fn_nListenPort();
// Blocks SIGINT and SIGTERM in every thread; the main thread takes them by waiting.
sigset_t fn_cBlockStopSignals();
// Waits up to `ms` for a stop signal; true when one came.
bool fn_bWaitForStop(const sigset_t& signals, long ms);
