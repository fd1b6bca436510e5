// The stop signals of larkspur-node, taken on the main thread.
#pragma once

#include <csignal>

// Blocks SIGINT and SIGTERM in every thread; the main thread takes them by waiting.
sigset_t fn_cBlockStopSignals();
// Waits up to `ms` for a stop signal; true when one came.
bool fn_bWaitForStop(const sigset_t& signals, long ms);
