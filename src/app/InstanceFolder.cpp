/*
 * Chooses the folder for the single-instance files, making and checking a private one when the
 * environment gives none.
 */
#include "InstanceFolder.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

std::optional<std::string> fn_sInstanceFolder(const AppEnvironment& env) {
    if (!env.sXdgRuntimeDir.empty())
        return env.sXdgRuntimeDir;
    const std::string folder = env.sTempFolder + "larkspur-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    // A shared temporary folder: anyone may have made this name first.
    struct stat info {};
    // lstat does not follow a symbolic link, so a link at this name fails the folder test.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0)
        return std::nullopt;
    return folder + "/";
}
