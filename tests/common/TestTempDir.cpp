/*
 * Makes a unique folder with mkdtemp, keeps its path with a trailing slash and deletes the whole
 * tree in the destructor. Writes go through fn_vWriteFile.
 */
#include "TestTempDir.h"

#include "TestFiles.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

CTestTempDir::CTestTempDir() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the XXXXXX in place in the
    // string's buffer.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/larkspur-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder " + pattern);
    m_sPath = pattern + "/";
}

CTestTempDir::~CTestTempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_sPath, ignored);
}

std::string CTestTempDir::fn_sWrite(const std::string& name, std::string_view bytes) const {
    const std::string path = fn_sFile(name);
    fn_vWriteFile(path, bytes);
    return path;
}

std::string CTestTempDir::fn_sWrite(const std::string& name,
                                    const std::vector<uint8_t>& bytes) const {
    // Views the vector's bytes as characters without copying them.
    return fn_sWrite(name,
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
