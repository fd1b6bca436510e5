// The commands of larkspur-server, by name.
#pragma once

#include "ServerOptions.h"

#include <memory>

class CServerStore;

// Exit statuses of every command.
enum ServerExit { EXIT_DONE = 0, EXIT_FAILED = 1, EXIT_BAD_INPUT = 2 };

struct ServerCommand {
    const char* sName;
    ServerExit (*fn_eRun)(const ServerOptions& options);
};

// The command of that name, or null.
const ServerCommand* fn_pFindServerCommand(const std::string& name);

// The store the command works on, its data folder created first; null, with a
// status line, when it cannot be opened.
std::unique_ptr<CServerStore> fn_pOpenCommandStore(const ServerOptions& options);
