/*
 * Maps command names to their run functions, and opens the store a command works on after making
 * its data folder.
 */
#include "ServerCommands.h"

#include "AdminCommands.h"
#include "ServeCommand.h"
#include "ServerLog.h"
#include "StoreLocation.h"

#include <filesystem>
#include <vector>

const ServerCommand* fn_pFindServerCommand(const std::string& name) {
    // The table is built on the first lookup. Names must match exactly, so "Serve" gives null.
    static const std::vector<ServerCommand> commands = {
        {"serve", fn_eRunServe},           {"list", fn_eRunList}, {"records", fn_eRunRecords},
        {"categorize", fn_eRunCategorize}, {"ad", fn_eRunAd},
    };
    for (const ServerCommand& command : commands) {
        if (name == command.sName)
            return &command;
    }
    return nullptr;
}

std::unique_ptr<CServerStore> fn_pOpenCommandStore(const ServerOptions& options) {
    const std::string home = fn_sServerHome(options);
    std::error_code error;
    // A folder that already exists is no error; only a failure to create it stops the open.
    std::filesystem::create_directories(home, error);
    if (error) {
        fn_vServerStatus("data folder %s cannot be made: %s", home.c_str(),
                         error.message().c_str());
        return nullptr;
    }
    return fn_pOpenServerStore(options.sDatabase, home);
}
