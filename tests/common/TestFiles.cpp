/*
 * Reads and writes whole files in binary mode with the standard streams, and checks whether a path
 * exists.
 */
#include "TestFiles.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

std::string fn_sReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> fn_vReadFileBytes(const std::string& path) {
    const std::string bytes = fn_sReadFile(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void fn_vWriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checking after close also catches a failed open, write or flush.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool fn_bFileExists(const std::string& path) {
    std::error_code ignored;
    // The error_code overload gives false instead of throwing.
    return std::filesystem::exists(path, ignored);
}
