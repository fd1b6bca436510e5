// A fuzz input for readers that take a path: the bytes go to an in-memory file
// reached through /proc/self/fd, so no disk is touched.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

inline std::string fn_sFuzzMemFile(const std::vector<uint8_t>& bytes) {
    static int fd = memfd_create("fuzz-input", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    return "/proc/self/fd/" + std::to_string(fd);
}
