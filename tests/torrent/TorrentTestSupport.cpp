#include "TorrentTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <openssl/evp.h>
#include <sys/wait.h>

namespace tt {

std::string str(const std::string& bytes) {
    return std::to_string(bytes.size()) + ":" + bytes;
}

std::string num(int64_t value) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about
    // "i" + std::to_string(...), which stops the optimised build.
    std::string out = "i";
    out += std::to_string(value);
    out += 'e';
    return out;
}

std::string list(const std::vector<std::string>& items) {
    std::string out = "l";
    for (const std::string& item : items)
        out += item;
    return out + "e";
}

std::string list(std::initializer_list<std::string> items) {
    return list(std::vector<std::string>(items));
}

std::string dict(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out = "d";
    for (const auto& [key, value] : entries)
        out += str(key) + value;
    return out + "e";
}

std::string dict(std::initializer_list<std::pair<std::string, std::string>> entries) {
    return dict(std::vector<std::pair<std::string, std::string>>(entries));
}

std::string sha1(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), length);
}

std::string hex(const uint8_t* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string hex(const std::string& bytes) {
    return hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

ScratchDir::ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "larkspur-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    m_path = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string ScratchDir::write(const std::string& name, const std::string& bytes) const {
    std::string path = file(name);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string runCommand(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        output.append(chunk, n);
    int raw = pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

bool haveProgram(const std::string& name) {
    int status = 0;
    runCommand("command -v " + name + " >/dev/null 2>&1", status);
    return status == 0;
}

} // namespace tt
