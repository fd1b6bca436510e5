// A non-blocking IPv4 listening socket with the system's backlog, shared by the
// program server and the portal.
#pragma once

#include "CFdHolder.h"

#include <cstdint>
#include <string>

// Binds `address` and `port` (0: any free port) and listens. On success `socket`
// holds it and `bound` its port; otherwise `error` says why.
[[nodiscard]] bool fn_bOpenTcpListener(const std::string& address, uint16_t port, CFdHolder& socket,
                                       uint16_t& bound, std::string& error);
