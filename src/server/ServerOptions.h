// Command-line options of larkspur-server:
//   larkspur-server [--home DIR] [--http ADDR:PORT] [--prog-port N] [--db URL] COMMAND ARGS
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ServerOptions {
    std::string sHome; // empty: the data folder
    std::string sHttpAddress = "0.0.0.0";
    uint16_t usHttpPort = 80;
    // The program server listens on the portal's address. Port 0 (here and for the
    // portal) takes any free port; the status line names it.
    uint16_t usProgPort = 7070;
    std::string sDatabase; // empty: SQLite in the data folder
    bool bHelp = false;
    std::string sCommand;
    std::vector<std::string> vArgs;
};

// Parses the arguments after the program name. On bad input returns false with a
// one-line reason in `error`.
[[nodiscard]] bool fn_bParseServerOptions(const std::vector<std::string>& args,
                                          ServerOptions& options, std::string& error);

const char* fn_sServerUsage();

// The data folder: --home, else $LARKSPUR_HOME, else $XDG_DATA_HOME/Larkspur, else
// ~/.local/share/Larkspur.
std::string fn_sServerHome(const ServerOptions& options);
