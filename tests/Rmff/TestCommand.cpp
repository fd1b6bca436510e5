#include "TestCommand.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace {
// Single-quotes an argument for the shell.
std::string fn_sQuote(const std::string& arg) {
    std::string out = "'";
    for (char c : arg)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
} // namespace

bool fn_bProgramInstalled(const std::string& name) {
    return fn_cRunCommand({"sh", "-c", "command -v " + fn_sQuote(name)}, 10).nStatus == 0;
}

TestCommandResult fn_cRunCommand(const std::vector<std::string>& args, int timeoutSeconds) {
    // Appended piece by piece, not "text" + string: GCC 12 at -O3 warns falsely
    // (-Wrestrict) there, which stops the optimised build.
    std::string line = "timeout ";
    line += std::to_string(timeoutSeconds);
    for (const std::string& arg : args) {
        line += ' ';
        line += fn_sQuote(arg);
    }
    line += " </dev/null 2>&1";
    TestCommandResult result;
    std::FILE* pipe = popen(line.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        result.sOutput.append(chunk.data(), n);
    int status = pclose(pipe);
    result.nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
