// Whole reads and writes at an offset of a file descriptor, retried after
// interruptions and partial transfers. Each returns the bytes actually moved: fewer
// than asked at the end of the file or on an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/uio.h>
#include <vector>

[[nodiscard]] size_t fn_nReadAt(int fd, void* data, size_t n, int64_t offset);
[[nodiscard]] size_t fn_nWriteAt(int fd, const void* data, size_t n, int64_t offset);
// Writes the parts one after another from offset on, with as few calls as the
// system allows (at most IOV_MAX parts per call).
[[nodiscard]] size_t fn_nWritePartsAt(int fd, std::vector<iovec> parts, int64_t offset);
