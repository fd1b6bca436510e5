/*
 * Runs outside commands through popen, each prefixed with the timeout program and given /dev/null
 * as input, and collects their output and exit status. Arguments are single-quoted so the shell
 * passes them through unchanged.
 */
#include "TestCommand.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace {
// Single-quotes an argument for the shell.
std::string fn_sQuote(const std::string& arg) {
    // Each embedded quote ends the quoting, adds an escaped quote and reopens it, so it's becomes
    // 'it'\''s'.
    std::string out = "'";
    for (char c : arg)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

TestCommandResult fn_cRunLine(const std::string& line) {
    TestCommandResult result;
    std::FILE* pipe = popen(line.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        result.sOutput.append(chunk.data(), n);
    const int status = pclose(pipe);
    // A child ended by a signal gives -1. The timeout program's 124 arrives as a normal exit code.
    result.nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
} // namespace

bool fn_bProgramInstalled(const std::string& name) {
    return fn_cRunShell("command -v " + fn_sQuote(name) + " >/dev/null 2>&1", 10).nStatus == 0;
}

TestCommandResult fn_cRunCommand(const std::vector<std::string>& args, int timeoutSeconds) {
    std::string line = "timeout " + std::to_string(timeoutSeconds);
    for (const std::string& arg : args) {
        line += ' ';
        line += fn_sQuote(arg);
    }
    line += " </dev/null 2>&1";
    return fn_cRunLine(line);
}

TestCommandResult fn_cRunShell(const std::string& command, int timeoutSeconds) {
    std::string line = "timeout " + std::to_string(timeoutSeconds) + " sh -c ";
    line += fn_sQuote(command);
    // Standard error is not redirected here, so it goes wherever the test's own goes unless the
    // command line redirects it.
    line += " </dev/null";
    return fn_cRunLine(line);
}
