/*
 * Reads whole files into room that the caller's sink provides, after checking the file's type and
 * size, and replaces files by writing a temporary file beside them, flushing it and renaming it
 * over the target. Each failure becomes a FileReadResult code or false, with a reason built from
 * the path and strerror.
 */
#include "WholeFile.h"

#include "CFdHolder.h"
#include "ErrorOut.h"
#include "PosixIO.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Lets every failure path store its reason and return its code in one statement.
FileReadResult fail(FileReadResult result, std::string* error, const std::string& reason) {
    fn_bSetError(error, reason);
    return result;
}

std::string systemReason(const char* what, const std::string& path, int cause) {
    return std::string(what) + " " + path + ": " + std::strerror(cause);
}

// Creates a new, empty temporary file beside `path`; its name goes to `temporary`.
CFdHolder createTemporary(const std::string& path, std::string& temporary) {
    static std::atomic<unsigned> s_nCounter{0};
    // Each name joins the process id with a counter shared by all threads, so no two calls in one
    // process try the same name, and O_EXCL refuses a name that already exists.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".tmp" + std::to_string(::getpid()) + "_" +
                    std::to_string(s_nCounter.fetch_add(1));
        CFdHolder fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        // A leftover of an earlier process with the same id: try the next name.
        if (fd.fn_bIsOpen() || errno != EEXIST)
            return fd;
    }
    // All 100 names were taken: an empty holder is returned, with errno still EEXIST from the last
    // open.
    return CFdHolder();
}

// Flushes the folder that holds `path`, so that a rename in it is on the disk.
bool syncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "clip.rm" gives ".", "/clip.rm" gives "/", and "a/b/clip.rm" gives "a/b".
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    CFdHolder fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.fn_bIsOpen() && ::fsync(fd.fn_nGet()) == 0;
}
} // namespace

FileReadResult fn_eReadWholeFile(const std::string& path, size_t maxBytes, const FileReadSink& sink,
                                 std::string* error) {
    CFdHolder fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.fn_bIsOpen()) {
        // Saved first, because building the message calls functions that may change errno.
        const int cause = errno;
        return fail(cause == ENOENT ? FILE_READ_MISSING : FILE_READ_UNOPENED, error,
                    systemReason("cannot open", path, cause));
    }
    struct stat info;
    if (::fstat(fd.fn_nGet(), &info) != 0 || !S_ISREG(info.st_mode))
        return fail(FILE_READ_UNOPENED, error, path + " is no regular file");
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    // The cap is checked against the size from fstat, so the sink is never asked for room for an
    // oversized file.
    if (size > maxBytes)
        return fail(FILE_READ_TOO_LARGE, error,
                    path + " holds " + std::to_string(size) + " bytes, more than " +
                        std::to_string(maxBytes));
    uint8_t* room = sink(static_cast<size_t>(size));
    // A null result from the sink is an error only when there are bytes to store; an empty file
    // succeeds without reading.
    if (size > 0 && !room)
        return fail(FILE_READ_FAILED, error,
                    "no room for the " + std::to_string(size) + " bytes of " + path);
    // A file that shrinks after fstat makes this read come up short.
    if (fn_nReadAt(fd.fn_nGet(), room, static_cast<size_t>(size), 0) != size)
        return fail(FILE_READ_FAILED, error, path + " could not be read to its end");
    return FILE_READ_OK;
}

FileReadResult fn_eReadWholeFile(const std::string& path, size_t maxBytes,
                                 std::vector<uint8_t>& bytes, std::string* error) {
    // Cleared before the call, so a failure before the sink runs still leaves the vector empty.
    bytes.clear();
    FileReadResult result = fn_eReadWholeFile(
        path, maxBytes,
        [&bytes](size_t size) {
            bytes.resize(size);
            return bytes.data();
        },
        error);
    // The sink may already have resized the vector before a short read.
    if (result != FILE_READ_OK)
        bytes.clear();
    return result;
}

bool fn_bWriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
    std::string temporary;
    CFdHolder fd = createTemporary(path, temporary);
    if (!fd.fn_bIsOpen())
        return fn_bSetError(error, systemReason("cannot create a temporary file for", path, errno));
    const char* failure = nullptr;
    // Each step runs only after the one before it succeeded, so the rename happens only once the
    // bytes are written and flushed.
    if (fn_nWriteAt(fd.fn_nGet(), bytes.data(), bytes.size(), 0) != bytes.size())
        failure = "cannot write";
    else if (::fdatasync(fd.fn_nGet()) != 0)
        failure = "cannot flush";
    else if (!fd.fn_bClose())
        failure = "cannot close";
    else if (std::rename(temporary.c_str(), path.c_str()) != 0)
        failure = "cannot rename the temporary file over";
    if (failure) {
        // errno from the failed step, kept before the cleanup calls can change it.
        const int cause = errno;
        fd.fn_vReset();
        ::unlink(temporary.c_str());
        return fn_bSetError(error, systemReason(failure, path, cause));
    }
    // The new file is in place; a folder that cannot be flushed only delays durability.
    syncFolderOf(path);
    return true;
}
