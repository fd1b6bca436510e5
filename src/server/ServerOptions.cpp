/*
 * Parses larkspur-server's command line into ServerOptions, gives its usage text and picks its
 * data folder. Options come first, each a "--name value" pair checked as it is read. The first
 * argument not starting with "--" is the command, and everything after it goes to that command as
 * its arguments. readPort and readHttpAddress check port and IPv4 text.
 */
#include "ServerOptions.h"

#include "StoreLocation.h"

#include <arpa/inet.h>
#include <cstdlib>

namespace {
// A decimal port from 0 to 65535.
bool readPort(const std::string& text, uint16_t& port) {
    // At most five digits, so stoul cannot throw. "65536" passes here and is refused below; "",
    // "+80" and "-1" are refused here.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::stoul(text);
    if (value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

bool readHttpAddress(const std::string& text, ServerOptions& options) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string address = text.substr(0, colon);
    in_addr parsed{};
    // The port is written only once the address parses as IPv4, and the address only when both
    // parse.
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1 ||
        !readPort(text.substr(colon + 1), options.usHttpPort))
        return false;
    options.sHttpAddress = address;
    return true;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one both give "", so fn_sServerHome treats an empty one as
    // absent.
    return value ? value : "";
}
} // namespace

bool fn_bParseServerOptions(const std::vector<std::string>& args, ServerOptions& options,
                            std::string& error) {
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help returns at once, with no command needed; arguments after it are not read.
        if (arg == "--help" || arg == "-h") {
            options.bHelp = true;
            return true;
        }
        // The first argument without "--" ends the options: "-h" was handled above, and any other
        // single-dash word becomes the command.
        if (!arg.starts_with("--"))
            break;
        if (arg != "--home" && arg != "--http" && arg != "--prog-port" && arg != "--db") {
            error = "unknown option '" + arg + "'";
            return false;
        }
        // The next argument is taken as the value whatever it holds. A repeated option keeps its
        // last value.
        if (i + 1 >= args.size()) {
            error = "option " + arg + " needs a value";
            return false;
        }
        const std::string& value = args[++i];
        if (arg == "--home") {
            if (value.empty()) {
                error = "--home needs a folder";
                return false;
            }
            options.sHome = value;
        } else if (arg == "--http") {
            if (!readHttpAddress(value, options)) {
                error = "--http wants an IPv4 ADDR:PORT such as 0.0.0.0:80, not '" + value + "'";
                return false;
            }
        } else if (arg == "--prog-port") {
            if (!readPort(value, options.usProgPort)) {
                error = "--prog-port wants a number from 0 to 65535, not '" + value + "'";
                return false;
            }
        } else {
            // An empty value is refused here, because an empty sDatabase means the default SQLite
            // file.
            if (value.empty() || !fn_bIsDatabaseUrl(value)) {
                error = "--db wants postgresql://... or sqlite:PATH, not '" + value + "'";
                return false;
            }
            options.sDatabase = value;
        }
    }
    // Options with no command are an error; "--help" alone is not, since it returned above.
    if (i >= args.size()) {
        error = "no command given";
        return false;
    }
    options.sCommand = args[i];
    // Everything after the command, "--" words included, is left unparsed. For example "serve --db
    // x" gives vArgs {"--db", "x"}, which serve refuses.
    options.vArgs.assign(args.begin() + static_cast<long>(i) + 1, args.end());
    return true;
}

const char* fn_sServerUsage() {
    return "usage: larkspur-server [--home DIR] [--http ADDR:PORT] [--prog-port N] [--db URL] "
           "COMMAND ARGS\n"
           "  --home DIR          data folder (the SQLite database lives here)\n"
           "  --http ADDR:PORT    portal address, default 0.0.0.0:80; the program server\n"
           "                      listens on the same address\n"
           "  --prog-port N       program server port, default 7070 (0: any free port)\n"
           "  --db URL            postgresql://USER@HOST:PORT/NAME, or sqlite:PATH;\n"
           "                      default: larkspur-server.sqlite in the data folder\n"
           "commands:\n"
           "  serve               run the program server and the portal until SIGINT/SIGTERM\n"
           "  list                print every program: id, kind, category, name, present\n"
           "                      clients, whether its torrent is held (tab-separated)\n"
           "  records             print the stored usage records, oldest first: number,\n"
           "                      client address:port, kind, time, fields (tab-separated)\n"
           "  categorize HASH NAME  put the program with this id into category NAME\n"
           "  ad TEXT             set the text advertisement\n"
           "The tracker is opentracker (Debian package opentracker), run beside the server.\n";
}

std::string fn_sServerHome(const ServerOptions& options) {
    if (!options.sHome.empty())
        return options.sHome;
    if (const std::string home = environment("LARKSPUR_HOME"); !home.empty())
        return home;
    if (const std::string data = environment("XDG_DATA_HOME"); !data.empty())
        return data + "/Larkspur";
    return environment("HOME") + "/.local/share/Larkspur";
}
