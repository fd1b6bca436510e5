/*
 * Works out where the program keeps its data. First comes the LARKSPUR_HOME setting. Next comes
 * the executable's folder, but only when a non-empty larkspur.ini lies there. Then the XDG data
 * folder, then the home folder. An empty larkspur.ini does not select portable mode.
 */
#include "DataFolder.h"

#include <filesystem>

std::string fn_sPortableIniPath(const AppEnvironment& env) {
    return env.sExeFolder + PORTABLE_INI_NAME;
}

PortableIni fn_eFindPortableIni(const AppEnvironment& env) {
    // An empty executable folder means there is no place to look, so the file counts as absent.
    if (env.sExeFolder.empty())
        return PortableIni::Absent;
    std::error_code error;
    const std::filesystem::path path = fn_sPortableIniPath(env);
    if (!std::filesystem::is_regular_file(path, error))
        return PortableIni::Absent;
    const auto size = std::filesystem::file_size(path, error);
    // A size that cannot be read counts as absent rather than empty.
    if (error)
        return PortableIni::Absent;
    return size == 0 ? PortableIni::Empty : PortableIni::Present;
}

std::string fn_sDataFolder(const AppEnvironment& env) {
    if (!env.sLarkspurHome.empty())
        return env.sLarkspurHome;
    if (fn_eFindPortableIni(env) == PortableIni::Present)
        return env.sExeFolder;
    // Assumes sXdgDataHome and sHome already end with '/', since the subfolder is appended
    // directly.
    if (!env.sXdgDataHome.empty())
        return env.sXdgDataHome + "Larkspur/";
    if (!env.sHome.empty())
        return env.sHome + ".local/share/Larkspur/";
    return env.sExeFolder;
}
