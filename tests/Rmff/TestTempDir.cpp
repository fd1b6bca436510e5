/*
 * Gives a test a private folder made by mkdtemp, which the destructor removes with everything in
 * it; files are written and read back whole through standard streams.
 */
#include "TestTempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

CTestTempDir::CTestTempDir() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; mkdtemp replaces the six X's in place, which is
    // why the pattern is a mutable string.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/larkspur-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder " + pattern);
    m_sPath = pattern + "/";
}

CTestTempDir::~CTestTempDir() {
    // Removal errors are ignored, since a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(m_sPath, ignored);
}

std::string CTestTempDir::fn_sWrite(const std::string& name,
                                    const std::vector<uint8_t>& bytes) const {
    std::string path = fn_sFile(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::vector<uint8_t> fn_vReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A path that cannot be opened gives an empty vector, because the stream iterator ends at
    // once.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}
