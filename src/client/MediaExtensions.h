// The media types a local search keeps, from the settings flags at its start.
#pragma once

#include "LarkspurSettings.h"

#include <string>
#include <string_view>
#include <vector>

// Lower case, without the dot, in the fixed order of the flags.
[[nodiscard]] std::vector<std::string> fn_vSearchExtensions(const LarkspurSettings& settings);
// The extension of a file name (the text after its last '.') in lower case; empty
// when the name has no '.'.
[[nodiscard]] std::string fn_sLowerExtension(std::string_view name);
