#include "NodeCommands.h"

#include "InfoCommand.h"
#include "PublishCommand.h"
#include "VodCommand.h"

#include <vector>

namespace {
// Commands are added here as their engines land.
const std::vector<NodeCommand>& commands() {
    static const std::vector<NodeCommand> table = {
        {"info", fn_nRunInfo},
        {"vod", fn_nRunVod},
        {"publish", fn_nRunPublish},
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
