/*
 * Parses the node's global options up to the first argument not starting with "--", which becomes
 * the command. It also builds the usage text from the command table.
 */
#include "NodeOptions.h"

#include "CModuleVarRegistry.h"
#include "ErrorOut.h"
#include "NodeCommands.h"

#include <cctype>

namespace {
bool parsePort(const std::string& text, uint16_t& port) {
    // At most five digits keeps value under 100000, so the sum cannot overflow before the range
    // check. "08080" gives 8080, while "0" and "65536" fail.
    if (text.empty() || text.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}
} // namespace

bool fn_bParseNodeOptions(const std::vector<std::string>& args, NodeOptions& options,
                          std::string* error) {
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help overrides anything parsed so far and ends parsing at once, even if later arguments
        // are bad.
        if (arg == "--help" || arg == "-h") {
            options.bHelp = true;
            return true;
        }
        // A single-dash word such as "-v" is not treated as an option here; it is taken as the
        // command name.
        if (arg.rfind("--", 0) != 0)
            break;
        if (arg != "--home" && arg != "--port" && arg != "--set") {
            return fn_bSetError(error, "unknown option '" + arg + "'");
        }
        if (i + 1 >= args.size()) {
            return fn_bSetError(error, "option " + arg + " needs a value");
        }
        const std::string& value = args[++i];
        if (arg == "--home") {
            if (value.empty()) {
                return fn_bSetError(error, "--home needs a folder");
            }
            options.sHome = value;
        } else if (arg == "--port") {
            uint16_t port = 0;
            if (!parsePort(value, port)) {
                return fn_bSetError(error,
                                    "--port wants a number from 1 to 65535, not '" + value + "'");
            }
            options.usPort = port;
        } else {
            // The split is at the first '=', so "BTVOD:g_x=a=b" gives key "BTVOD:g_x" and value
            // "a=b". The key must contain ':' and fit MAX_KEY_LENGTH.
            size_t equals = value.find('=');
            std::string key = value.substr(0, equals);
            if (equals == std::string::npos || key.find(':') == std::string::npos ||
                key.size() > CModuleVarRegistry::MAX_KEY_LENGTH) {
                return fn_bSetError(error, "--set wants MODULE:g_NAME=VALUE, not '" + value + "'");
            }
            // Repeated --home and --port keep their last value, while each --set is appended.
            options.vSets.emplace_back(key, value.substr(equals + 1));
        }
    }
    if (i >= args.size()) {
        return fn_bSetError(error, "no command given");
    }
    options.sCommand = args[i];
    // Everything after the command, option-like or not, is handed to the command unparsed.
    options.vArgs.assign(args.begin() + static_cast<long>(i) + 1, args.end());
    return true;
}

std::string fn_sNodeUsage() {
    std::string usage =
        "usage: larkspur-node [--home DIR] [--port N] [--set KEY=VALUE]... COMMAND ARGS\n"
        "  --home DIR         data folder (task torrents, media, logs)\n"
        "  --port N           peer listening port\n"
        "  --set KEY=VALUE    module variable, e.g. BTVOD:g_nBTVOD_DEF_MAXDOWNLOAD_SPEED=0\n"
        "commands:\n";
    for (const NodeCommand& command : fn_rNodeCommands())
        usage += std::string("  ") + command.sName + " " + command.sArguments + "\n";
    return usage;
}
