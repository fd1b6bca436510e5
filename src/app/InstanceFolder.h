// The per-user folder that holds the single-instance socket and its lock file.
#pragma once

#include "AppEnvironment.h"

#include <optional>
#include <string>

inline constexpr const char* INSTANCE_NAME = "LarkspurA";

// $XDG_RUNTIME_DIR when set; else the private folder larkspur-<uid> in the temporary
// folder, made with mode 0700 when missing. None when that folder belongs to another
// user, is not a real folder, or others may enter it. Ends with '/'.
[[nodiscard]] std::optional<std::string> fn_sInstanceFolder(const AppEnvironment& env);
