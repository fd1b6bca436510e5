/*
 * Holds the command table, which maps a command name to its usage arguments and run function.
 * Lookups match the name exactly and are case-sensitive.
 */
#include "NodeCommands.h"

#include "InfoCommand.h"
#include "LiveSourceCommand.h"
#include "LiveViewCommand.h"
#include "PublishCommand.h"
#include "VodCommand.h"

// Commands are added here as their engines land; the usage text lists this table.
const std::vector<NodeCommand>& fn_rNodeCommands() {
    // A function-local static is built once on the first call, so the pointers fn_pFindNodeCommand
    // returns stay valid for the rest of the program.
    static const std::vector<NodeCommand> table = {
        {"info", "TORRENT", fn_nRunInfo},
        {"live-source", "--origin URL --tracker URL [--name NAME]", fn_nRunLiveSource},
        {"vod", "SOURCE [--watch] [--seed]", fn_nRunVod},
        {"publish", "MEDIA --name NAME", fn_nRunPublish},
        {"live-view", "SOURCE --tracker URL", fn_nRunLiveView},
    };
    return table;
}

const NodeCommand* fn_pFindNodeCommand(const std::string& name) {
    for (const NodeCommand& command : fn_rNodeCommands()) {
        if (name == command.sName)
            return &command;
    }
    return nullptr;
}
