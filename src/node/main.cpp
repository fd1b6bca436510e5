// larkspur-node: the headless front end over the engines.
#include "CModuleVarRegistry.h"
#include "CPlatformFactory.h"
#include "Diagnostics.h"
#include "NodeCommands.h"
#include "NodeOptions.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    NodeOptions options;
    std::string error;
    // Bad arguments end with exit code 2 before anything starts; --help is honoured only once
    // parsing succeeds, and before the command name is looked up.
    if (!fn_bParseNodeOptions(args, options, &error)) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-node: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (options.bHelp) {
        std::fputs(fn_sNodeUsage().c_str(), stdout);
        return 0;
    }
    const NodeCommand* command = fn_pFindNodeCommand(options.sCommand);
    if (!command) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-node: unknown command '%s' (see --help)\n",
                      options.sCommand.c_str());
        return 2;
    }
    // Exported before the runtime starts and before the command runs; the final argument 1
    // replaces any value already in the environment.
    if (!options.sHome.empty())
        setenv("LARKSPUR_HOME", options.sHome.c_str(), 1);
    if (!CPlatformFactory::fn_rGet().fn_bInitRuntime()) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-node: the runtime could not start\n");
        return 1;
    }
    CModuleVarRegistry* registry = CModuleVarRegistry::fn_pGet();
    // Variables are set after the runtime starts but before the command runs; the --set entries
    // follow the port, so a --set of MAIN:g_nLISTEN_PORT wins over --port.
    if (options.usPort)
        registry->fn_bSetVar("MAIN:g_nLISTEN_PORT", std::to_string(*options.usPort));
    for (const auto& [key, value] : options.vSets)
        registry->fn_bSetVar(key, value);
    int status = command->fn_nRun(options);
    // The registry is released before the runtime terminates, the reverse of their setup order,
    // and the command's status becomes the exit code.
    CModuleVarRegistry::fn_vRelease();
    CPlatformFactory::fn_rGet().fn_vTerminateRuntime();
    return status;
}
