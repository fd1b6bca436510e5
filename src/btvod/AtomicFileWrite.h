// Writes a whole file so that a crash never leaves it torn: the bytes go to
// "<path>.tmp", which then replaces the file in one rename.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool fn_bWriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);
