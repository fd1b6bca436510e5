// Plain blocking POSIX sockets on 127.0.0.1 for the far side of tests and benchmarks.
#pragma once

#include <cstdint>

// A listening socket on an ephemeral loopback port (written to `port`), or -1.
int fn_nListenLoopback(uint16_t& port, int backlog = 16);
// A connected socket, or -1.
int fn_nConnectLoopback(uint16_t port);
// A loopback port that is free for TCP and UDP at the time of the call (0 when none
// was found), for outside programs that must be told their port.
uint16_t fn_nFreeLoopbackPort();
