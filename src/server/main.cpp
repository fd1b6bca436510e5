// larkspur-server: the deployment side of Larkspur (program server, portal, torrent
// hosting, usage records).
#include "ServerCommands.h"
#include "ServerLog.h"
#include "ServerOptions.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // argv[0] is skipped, so the parser sees only the given arguments.
    const std::vector<std::string> args(argv + 1, argv + argc);
    ServerOptions options;
    std::string error;
    if (!fn_bParseServerOptions(args, options, error)) {
        fn_vServerStatus("%s (see --help)", error.c_str());
        return EXIT_BAD_INPUT;
    }
    // Help is checked after parsing, so a bad option is reported even when help was also asked
    // for.
    if (options.bHelp) {
        std::fputs(fn_sServerUsage(), stdout);
        return EXIT_DONE;
    }
    const ServerCommand* command = fn_pFindServerCommand(options.sCommand);
    if (!command) {
        fn_vServerStatus("unknown command '%s' (see --help)", options.sCommand.c_str());
        return EXIT_BAD_INPUT;
    }
    // The process exit code is the command's own result.
    return command->fn_eRun(options);
}
