// Runs an external program for a test, bounded by `timeout`, and captures what it
// printed on standard output and standard error together.
#pragma once

#include <string>
#include <vector>

struct TestCommandResult {
    int nStatus = -1; // exit status; 124 when the time ran out, 127 when not found
    std::string sOutput;
};

// Whether a program of that name is on PATH.
bool fn_bProgramInstalled(const std::string& name);
TestCommandResult fn_cRunCommand(const std::vector<std::string>& args, int timeoutSeconds);
