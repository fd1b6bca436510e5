/*
 * Loops pread and pwritev until every byte has moved, resuming each time at the offset plus the
 * bytes done; EINTR is retried, and an error or a zero transfer ends the loop with the count so
 * far.
 */
#include "PosixIO.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <unistd.h>

size_t fn_nReadAt(int fd, void* data, size_t n, int64_t offset) {
    size_t done = 0;
    while (done < n) {
        ssize_t got = ::pread(fd, static_cast<uint8_t*>(data) + done, n - done,
                              static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means end of file; errno is left as the failed call set it.
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

size_t fn_nWriteAt(int fd, const void* data, size_t n, int64_t offset) {
    // A single part; the cast is needed only because an iovec's base is not const.
    return fn_nWritePartsAt(fd, {{const_cast<void*>(data), n}}, offset);
}

size_t fn_nWritePartsAt(int fd, std::vector<iovec> parts, int64_t offset) {
    size_t done = 0;
    size_t next = 0; // first part not yet written completely
    while (next < parts.size()) {
        // Empty parts are skipped before any call, so a vector that holds only empty parts makes
        // no call and returns 0.
        if (parts[next].iov_len == 0) {
            ++next;
            continue;
        }
        const int count = static_cast<int>(std::min<size_t>(parts.size() - next, IOV_MAX));
        ssize_t put = ::pwritev(fd, parts.data() + next, count,
                                static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += static_cast<size_t>(put);
        // Skip what went out, leaving the rest of a part cut by a partial write.
        size_t left = static_cast<size_t>(put);
        while (left > 0 && next < parts.size() && left >= parts[next].iov_len)
            left -= parts[next++].iov_len;
        if (left > 0) {
            parts[next].iov_base = static_cast<uint8_t*>(parts[next].iov_base) + left;
            parts[next].iov_len -= left;
        }
    }
    return done;
}
