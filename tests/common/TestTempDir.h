// A fresh folder under $TMPDIR (or /tmp) for one test, removed with its content when
// the object goes. Construction throws std::runtime_error when no folder can be made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CTestTempDir {
public:
    CTestTempDir();
    ~CTestTempDir();
    CTestTempDir(const CTestTempDir&) = delete;
    CTestTempDir& operator=(const CTestTempDir&) = delete;

    // The folder, ending with '/'.
    const std::string& fn_sPath() const { return m_sPath; }
    // A path below the folder (not created).
    std::string fn_sFile(const std::string& name) const { return m_sPath + name; }
    // Writes a file below the folder (its folders must exist); returns its path.
    std::string fn_sWrite(const std::string& name, std::string_view bytes) const;
    std::string fn_sWrite(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    std::string m_sPath;
};
