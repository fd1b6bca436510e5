// Command-line options of larkspur-node:
//   larkspur-node [--home DIR] [--port N] [--set KEY=VALUE]... COMMAND ARGS
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct NodeOptions {
    std::string sHome;
    std::optional<uint16_t> usPort;
    std::vector<std::pair<std::string, std::string>> vSets;
    bool bHelp = false;
    std::string sCommand;
    std::vector<std::string> vArgs;
};

// Parses the arguments after the program name. On bad input returns false; `error`,
// when given, receives a one-line reason.
[[nodiscard]] bool fn_bParseNodeOptions(const std::vector<std::string>& args, NodeOptions& options,
                                        std::string* error = nullptr);

// The --help text; its command list is the command table's.
std::string fn_sNodeUsage();
