// Owns one stdio stream and closes it when it goes. Moves hand the stream on; copies
// are not allowed.
#pragma once

#include <cstdio>

class CFileHolder {
public:
    CFileHolder() = default;
    explicit CFileHolder(std::FILE* file) : m_pFile(file) {}
    ~CFileHolder() { fn_vReset(); }
    CFileHolder(CFileHolder&& other) noexcept : m_pFile(other.fn_pRelease()) {}
    CFileHolder& operator=(CFileHolder&& other) noexcept {
        if (this != &other)
            fn_vReset(other.fn_pRelease());
        return *this;
    }
    CFileHolder(const CFileHolder&) = delete;
    CFileHolder& operator=(const CFileHolder&) = delete;

    // The stream, or null when none is held.
    [[nodiscard]] std::FILE* fn_pGet() const { return m_pFile; }
    [[nodiscard]] bool fn_bIsOpen() const { return m_pFile != nullptr; }
    // Gives the stream up without closing it.
    [[nodiscard]] std::FILE* fn_pRelease() {
        std::FILE* file = m_pFile;
        m_pFile = nullptr;
        return file;
    }
    // Closes the held stream (if any) and holds `file` instead.
    void fn_vReset(std::FILE* file = nullptr);
    // Closes now; false when buffered bytes could not be written or close failed.
    [[nodiscard]] bool fn_bClose();

private:
    std::FILE* m_pFile = nullptr;
};
