// Runs outside programs for a test, each bounded by a time limit, with no input.
#pragma once

#include <string>
#include <vector>

struct TestCommandResult {
    int nStatus = -1; // exit status; 124 when the time ran out, 127 when not found
    std::string sOutput;
};

// Whether a program of that name is on PATH.
bool fn_bProgramInstalled(const std::string& name);
// Runs the program with these arguments; captures standard output and standard error
// together.
TestCommandResult fn_cRunCommand(const std::vector<std::string>& args, int timeoutSeconds);
// Runs a shell command line; captures its standard output only (the line redirects
// standard error where it wants it).
TestCommandResult fn_cRunShell(const std::string& command, int timeoutSeconds);
