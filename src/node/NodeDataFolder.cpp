/*
 * Resolves the data folder by checking, in order, an explicit variable, a portable setup beside
 * the executable and the usual per-user locations. Every path it returns ends in '/'.
 */
#include "NodeDataFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {
std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string portableFolder() {
    std::error_code error;
    // /proc/self/exe names the running executable on Linux; when it cannot be read, the portable
    // folder is skipped.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const std::filesystem::path ini = exe.parent_path() / "larkspur.ini";
    if (std::filesystem::is_regular_file(ini, error) && std::filesystem::file_size(ini, error) > 0)
        return exe.parent_path().string();
    return {};
}
} // namespace

std::string fn_sNodeDataFolder() {
    if (const char* home = std::getenv("LARKSPUR_HOME"); home && *home)
        return withSlash(home);
    if (std::string portable = portableFolder(); !portable.empty())
        return withSlash(portable);
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return withSlash(std::string(xdg) + "/Larkspur");
    const char* user = std::getenv("HOME");
    // With HOME unset or empty the folder is relative: "./.local/share/Larkspur/".
    return withSlash(std::string(user && *user ? user : ".") + "/.local/share/Larkspur");
}
