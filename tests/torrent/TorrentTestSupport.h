// Helpers for tests that handle torrents: bencoded text built by hand, independent
// SHA-1, hexadecimal texts and scratch folders.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tt {

// Bencoded texts, written without the code under test.
std::string str(const std::string& bytes);
std::string num(int64_t value);
std::string list(std::initializer_list<std::string> items);
std::string list(const std::vector<std::string>& items);
// Entries in the given order (not sorted).
std::string dict(std::initializer_list<std::pair<std::string, std::string>> entries);
std::string dict(const std::vector<std::pair<std::string, std::string>>& entries);

// SHA-1 of bytes computed with OpenSSL's one-shot digest.
std::string sha1(const std::string& bytes);
std::string hex(const std::string& bytes);
std::string hex(const uint8_t* bytes, size_t n);

// A folder under the system's temporary folder, removed with its content at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    // Writes bytes to a file in the folder; returns its path.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::string m_path;
};

std::string readFile(const std::string& path);

// Runs a shell command; its standard output, and its exit status in `status`.
std::string runCommand(const std::string& command, int& status);
// Fails the calling test unless the program is on PATH.
bool haveProgram(const std::string& name);

} // namespace tt
