/*
 * Reads or writes a whole buffer at a file offset by repeating pread or pwrite, each time
 * continuing where the last call stopped; the count returned is short only when the file ended or
 * a call failed.
 */
#include "PosixIO.h"

#include <cerrno>
#include <unistd.h>

size_t fn_nReadAt(int fd, void* data, size_t n, int64_t offset) {
    size_t done = 0;
    while (done < n) {
        ssize_t got = ::pread(fd, static_cast<uint8_t*>(data) + done, n - done,
                              static_cast<off_t>(offset + static_cast<int64_t>(done)));
        // A call cut short by a signal is tried again at the same place.
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means end of file for pread; a negative result other than EINTR ends the loop with
        // the bytes done so far.
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

size_t fn_nWriteAt(int fd, const void* data, size_t n, int64_t offset) {
    size_t done = 0;
    while (done < n) {
        ssize_t put = ::pwrite(fd, static_cast<const uint8_t*>(data) + done, n - done,
                               static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (put < 0 && errno == EINTR)
            continue;
        // A write of zero bytes would repeat forever, so it ends the loop like an error.
        if (put <= 0)
            break;
        done += static_cast<size_t>(put);
    }
    return done;
}
