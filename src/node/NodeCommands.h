// The commands of larkspur-node, by name.
#pragma once

#include "NodeOptions.h"

struct NodeCommand {
    const char* sName;
    // Exit status: 0 success, 1 runtime failure, 2 bad input.
    int (*fn_nRun)(const NodeOptions& options);
};

// The command of that name, or null.
const NodeCommand* fn_pFindNodeCommand(const std::string& name);
