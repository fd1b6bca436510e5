// Whether the files of one task can all live side by side in its folder: no path
// twice, and no path that another one needs as a folder. Two files over one path
// would write into each other's bytes.
#pragma once

#include <string>
#include <vector>

// False, with the reason in `error` when given, when two of the relative paths
// (components joined by '/') are the same or one is a folder of another.
[[nodiscard]] bool fn_bPathsDistinct(const std::vector<std::string>& paths,
                                     std::string* error = nullptr);
