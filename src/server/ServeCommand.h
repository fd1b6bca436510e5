// larkspur-server serve: the program server and the portal on one address, the
// storage thread behind both, until SIGINT or SIGTERM.
#pragma once

#include "ServerCommands.h"

ServerExit fn_eRunServe(const ServerOptions& options);
