/*
 * Opens a task's files and maps byte ranges of the task's concatenated data onto them.
 * fn_bOpenTaskFiles fills the file list in entry order, and the span walker lays the files end to
 * end by nLength in that same order, so the list order fixes which bytes land in which file. Reads
 * and writes both go through fn_nWalkSpan. It clips the requested span to each file and hands each
 * piece to a step, and a short step ends the walk, so the returned count is always an unbroken run
 * from the starting offset.
 */
#include "VODTaskFiles.h"

#include "Diagnostics.h"
#include "Folders.h"
#include "PosixIO.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool fn_bIsRealMediaName(const std::string& name) {
    return name.ends_with(".rmvb") || name.ends_with(".rm");
}

bool fn_bOpenTaskFiles(const std::string& folder, const std::vector<BTVODFileEntry>& entries,
                       std::vector<VODTaskFile>& files, bool& recreated) {
    files.clear();
    recreated = false;
    for (const BTVODFileEntry& entry : entries) {
        const std::string path = folder + entry.sPath;
        // The first attempt has no O_CREAT, so an existing file does not count toward recreated.
        CFdHolder fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
        if (!fd.fn_bIsOpen()) {
            fn_bMakeParentFolders(path);
            fd.fn_vReset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
            if (fd.fn_bIsOpen())
                recreated = true;
        }
        if (!fd.fn_bIsOpen()) {
            fn_vPrintDiag(DIAG_ENGINE, "CBTVODLFS: cannot open or create task file %s: %s\n",
                          path.c_str(), std::strerror(errno));
            // Dropping the files gathered so far keeps the promise that a failure leaves none of
            // them in the list.
            files.clear();
            return false;
        }
        files.emplace_back(entry.sPath, entry.nLength, std::move(fd));
    }
    return true;
}

namespace {
// Calls step(file, position in file, offset in the caller's buffer, count) for each
// part of [offset, offset + length) that a file holds; stops when step moves fewer
// bytes than asked. Returns the bytes moved.
template <class Files, class Step>
size_t fn_nWalkSpan(Files& files, int64_t offset, size_t length, Step step) {
    size_t moved = 0;
    int64_t start = 0;
    const int64_t end = offset + static_cast<int64_t>(length);
    for (auto& file : files) {
        const int64_t fileEnd = start + file.nLength;
        // Example: files of 100 and 50 bytes, offset 80, length 40. The first file gives from 80,
        // to 100, position 80, buffer offset 0. The second gives from 100, to 120, position 0,
        // buffer offset 20.
        const int64_t from = std::max(start, offset);
        const int64_t to = std::min(fileEnd, end);
        if (from < to) {
            size_t count = static_cast<size_t>(to - from);
            size_t done = step(file, from - start, static_cast<size_t>(from - offset), count);
            moved += done;
            // A short step ends the walk, so a later file is never touched past a gap.
            if (done < count)
                break;
        }
        start = fileEnd;
        // Files beyond the span's end are not visited.
        if (start >= end)
            break;
    }
    return moved;
}
} // namespace

size_t fn_nWriteTaskData(std::vector<VODTaskFile>& files, int64_t offset,
                         const std::vector<iovec>& parts) {
    size_t length = 0;
    for (const iovec& part : parts)
        length += part.iov_len;
    std::vector<iovec> slice;
    return fn_nWalkSpan(
        files, offset, length,
        [&parts, &slice](VODTaskFile& file, int64_t at, size_t from, size_t count) {
            // The parts' bytes [from, from + count) for this file.
            slice.clear();
            // skip walks the parts to buffer offset from. Example: parts of 10 and 30 bytes, from
            // 20: the first part is skipped and leaves skip 10, then the second gives min(20,
            // count) bytes starting 10 bytes into it.
            size_t skip = from;
            for (const iovec& part : parts) {
                if (count == 0)
                    break;
                if (skip >= part.iov_len) {
                    skip -= part.iov_len;
                    continue;
                }
                const size_t take = std::min(part.iov_len - skip, count);
                // The slice points into the caller's buffers; nothing is copied here.
                slice.push_back({static_cast<uint8_t*>(part.iov_base) + skip, take});
                skip = 0;
                count -= take;
            }
            return fn_nWritePartsAt(file.cFd.fn_nGet(), slice, at);
        });
}

size_t fn_nReadTaskData(const std::vector<VODTaskFile>& files, int64_t offset, uint8_t* data,
                        size_t length) {
    return fn_nWalkSpan(files, offset, length,
                        [data](const VODTaskFile& file, int64_t at, size_t from, size_t count) {
                            return fn_nReadAt(file.cFd.fn_nGet(), data + from, count, at);
                        });
}
