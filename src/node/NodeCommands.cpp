#include "NodeCommands.h"

#include "InfoCommand.h"
#include "LiveSourceCommand.h"

#include <vector>

namespace {
// Commands are added here as their engines land.
const std::vector<NodeCommand>& commands() {
    static const std::vector<NodeCommand> table = {
        {"info", fn_nRunInfo},
        {"live-source", fn_nRunLiveSource},
    };
    return table;
}
} // namespace

const NodeCommand* fn_pFindNodeCommand(const std::string& name) {
    for (const NodeCommand& command : commands()) {
        if (name == command.sName)
            return &command;
    }
    return nullptr;
}
