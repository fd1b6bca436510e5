// Where this process runs: the executable's folder and the user folders named by
// the environment. Filled once from the process; tests build their own.
#pragma once

#include <string>

struct AppEnvironment {
    // Each folder ends with '/'; an empty text means "not set".
    std::string sExeFolder;
    std::string sWorkingFolder; // where relative arguments are taken from
    std::string sLarkspurHome;  // $LARKSPUR_HOME
    std::string sXdgDataHome;   // $XDG_DATA_HOME
    std::string sXdgConfigHome; // $XDG_CONFIG_HOME
    std::string sXdgRuntimeDir; // $XDG_RUNTIME_DIR
    std::string sHome;          // $HOME, else the password database
    std::string sTempFolder;    // $TMPDIR, else /tmp/

    static AppEnvironment fn_cFromProcess();
};

// `folder` with one '/' at its end (an empty text stays empty).
std::string fn_sWithSlash(std::string folder);
