/*
 * Writes all bytes at offset zero of "<path>.tmp", closes it, then renames it over `path`. A short
 * write, a failed close or a failed rename unlinks the temporary file and returns false.
 */
#include "AtomicFileWrite.h"

#include "PosixIO.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

bool fn_bWriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temporary = path + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool written = fn_nWriteAt(fd, bytes.data(), bytes.size(), 0) == bytes.size();
    // The close result is checked as well, because buffered data can still fail to reach the file
    // at close.
    bool ok = ::close(fd) == 0 && written;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}
