// Owns one file descriptor and closes it when it goes, so that no exit path leaks it
// or closes it twice. Moves hand the descriptor on; copies are not allowed.
#pragma once

class CFdHolder {
public:
    CFdHolder() = default;
    explicit CFdHolder(int fd) : m_nFd(fd) {}
    ~CFdHolder() { fn_vReset(); }
    CFdHolder(CFdHolder&& other) noexcept : m_nFd(other.fn_nRelease()) {}
    CFdHolder& operator=(CFdHolder&& other) noexcept {
        if (this != &other)
            fn_vReset(other.fn_nRelease());
        return *this;
    }
    CFdHolder(const CFdHolder&) = delete;
    CFdHolder& operator=(const CFdHolder&) = delete;

    // The descriptor, or -1 when none is held.
    [[nodiscard]] int fn_nGet() const { return m_nFd; }
    [[nodiscard]] bool fn_bIsOpen() const { return m_nFd >= 0; }
    // Gives the descriptor up without closing it.
    [[nodiscard]] int fn_nRelease() {
        const int fd = m_nFd;
        m_nFd = -1;
        return fd;
    }
    // Closes the held descriptor (if any) and holds `fd` instead.
    void fn_vReset(int fd = -1);
    // Closes now; false when close reported an error (what was written may be lost).
    [[nodiscard]] bool fn_bClose();

private:
    int m_nFd = -1;
};
