// Whole files for tests, read and written with the standard streams (not with the
// code under test). Reading a missing file gives nothing; a write that fails throws
// std::runtime_error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

std::string fn_sReadFile(const std::string& path);
std::vector<uint8_t> fn_vReadFileBytes(const std::string& path);
void fn_vWriteFile(const std::string& path, std::string_view bytes);
bool fn_bFileExists(const std::string& path);
