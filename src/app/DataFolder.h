// The data folder (task torrents, media, logs, search records) and the portable
// mode that a settings file beside the executable selects. Shared by the desktop
// client and larkspur-node.
#pragma once

#include "AppEnvironment.h"

#include <string>

inline constexpr const char* PORTABLE_INI_NAME = "larkspur.ini";

enum class PortableIni {
    Absent, // no regular file of that name beside the executable
    Empty,
    Present,
};

[[nodiscard]] PortableIni fn_eFindPortableIni(const AppEnvironment& env);
[[nodiscard]] std::string fn_sPortableIniPath(const AppEnvironment& env);

// $LARKSPUR_HOME when set; else the executable's folder when a non-empty
// larkspur.ini lies beside it; else $XDG_DATA_HOME/Larkspur (~/.local/share/Larkspur).
// Ends with '/'. Without any home folder it falls back to the executable's folder.
[[nodiscard]] std::string fn_sDataFolder(const AppEnvironment& env);
