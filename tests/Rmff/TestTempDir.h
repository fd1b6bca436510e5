// A fresh folder under $TMPDIR (or /tmp) for one test, removed with its content
// when the object goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CTestTempDir {
public:
    CTestTempDir();
    ~CTestTempDir();
    CTestTempDir(const CTestTempDir&) = delete;
    CTestTempDir& operator=(const CTestTempDir&) = delete;

    // The folder, ending with '/'.
    const std::string& fn_sPath() const { return m_sPath; }
    std::string fn_sFile(const std::string& name) const { return m_sPath + name; }
    std::string fn_sWrite(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    std::string m_sPath;
};

std::vector<uint8_t> fn_vReadWholeFile(const std::string& path);
