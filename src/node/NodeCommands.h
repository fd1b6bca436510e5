// The commands of larkspur-node, by name.
#pragma once

#include "NodeOptions.h"

#include <vector>

struct NodeCommand {
    const char* sName;
    // The arguments as the usage text shows them.
    const char* sArguments;
    // Exit status: 0 success, 1 runtime failure, 2 bad input.
    int (*fn_nRun)(const NodeOptions& options);
};

// Every command, in the order the usage text lists them.
const std::vector<NodeCommand>& fn_rNodeCommands();
// The command of that name, or null.
const NodeCommand* fn_pFindNodeCommand(const std::string& name);
