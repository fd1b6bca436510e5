// Owns one file descriptor and closes it once.
#pragma once

#include <unistd.h>
#include <utility>

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_nFd(fd) {}
    ~UniqueFd() { fn_vReset(); }
    // The source is left at -1, so only the new owner closes the descriptor.
    UniqueFd(UniqueFd&& other) noexcept : m_nFd(std::exchange(other.m_nFd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        // Without this check, a self-move would close the descriptor it is about to keep.
        if (this != &other) {
            fn_vReset();
            m_nFd = std::exchange(other.m_nFd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int fn_nGet() const { return m_nFd; }
    bool fn_bValid() const { return m_nFd >= 0; }
    // Negative means empty, so a second reset closes nothing.
    void fn_vReset() {
        if (m_nFd >= 0)
            ::close(m_nFd);
        m_nFd = -1;
    }

private:
    int m_nFd = -1;
};
