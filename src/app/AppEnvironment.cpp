/*
 * Captures where the process runs: the executable's folder from /proc/self/exe, the working
 * folder, LARKSPUR_HOME made absolute, the XDG folders and TMPDIR only when absolute, and the home
 * from HOME or else the password database. Each found folder passes through fn_sWithSlash; one
 * that cannot be found stays empty, except the temp folder, which falls back to /tmp/.
 */
#include "AppEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {
// XDG folders count only when absolute; a relative one is ignored, as the
// base-directory rules ask.
std::string absoluteFolder(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || value[0] != '/')
        return {};
    return fn_sWithSlash(value);
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return fn_sWithSlash(home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // Looks up the real user id; a failed lookup, including an entry too large for the 16384-byte
    // buffer, leaves the home empty.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return fn_sWithSlash(found->pw_dir);
    return {};
}

std::string exeFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return fn_sWithSlash(exe.parent_path().string());
}
} // namespace

std::string fn_sWithSlash(std::string folder) {
    // Trailing slashes are trimmed, then one is added: "/a//" gives "/a/", "///" gives "/", and ""
    // stays "".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!folder.empty() && folder != "/")
        folder += '/';
    return folder;
}

AppEnvironment AppEnvironment::fn_cFromProcess() {
    AppEnvironment env;
    env.sExeFolder = exeFolder();
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    if (!error)
        env.sWorkingFolder = fn_sWithSlash(working.string());
    const char* larkspurHome = std::getenv("LARKSPUR_HOME");
    if (larkspurHome && *larkspurHome) {
        // A relative folder is taken from the working folder at start.
        std::error_code error;
        const std::filesystem::path home = std::filesystem::absolute(larkspurHome, error);
        // If absolute fails the raw value is kept; otherwise "." and ".." are resolved as text, so
        // "data/../x" under /w/ becomes "/w/x/".
        env.sLarkspurHome = fn_sWithSlash(error ? larkspurHome : home.lexically_normal().string());
    }
    env.sXdgDataHome = absoluteFolder("XDG_DATA_HOME");
    env.sXdgConfigHome = absoluteFolder("XDG_CONFIG_HOME");
    env.sXdgRuntimeDir = absoluteFolder("XDG_RUNTIME_DIR");
    env.sHome = homeFolder();
    env.sTempFolder = absoluteFolder("TMPDIR");
    if (env.sTempFolder.empty())
        env.sTempFolder = "/tmp/";
    return env;
}
