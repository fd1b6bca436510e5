// The open files of one task, in torrent order, and reads and writes of the task's
// concatenated data across them.
#pragma once

#include "BTVODTaskInfo.h"
#include "CFdHolder.h"
#include "Rmff.h"

#include <memory>
#include <string>
#include <sys/uio.h>
#include <vector>

struct RmffCloser {
    void operator()(RmffFile* file) const { RmffClose(file); }
};

class VODTaskFile {
public:
    VODTaskFile(std::string name, int32_t length, CFdHolder fd)
        : sName(std::move(name)), nLength(length), cFd(std::move(fd)) {}

    std::string sName; // path below the task folder
    int32_t nLength;
    CFdHolder cFd;
    // The file's RealMedia headers once they could be read (playable files only).
    std::unique_ptr<RmffFile, RmffCloser> pHeader;
};

// Whether a file name ends in ".rmvb" or ".rm" (case-sensitive): the files the
// player opens while they download.
bool fn_bIsRealMediaName(const std::string& name);

// Opens folder + path of every file for reading and writing, creating missing files
// and the folders their paths name. recreated tells whether any file had to be
// created. False, with nothing left open, when a file can be neither opened nor
// created.
[[nodiscard]] bool fn_bOpenTaskFiles(const std::string& folder,
                                     const std::vector<BTVODFileEntry>& entries,
                                     std::vector<VODTaskFile>& files, bool& recreated);
// Writes the parts one after another at a byte offset of the task's data; returns
// the bytes written.
size_t fn_nWriteTaskData(std::vector<VODTaskFile>& files, int64_t offset,
                         const std::vector<iovec>& parts);
// Reads up to length bytes from a byte offset; stops at the first short read.
size_t fn_nReadTaskData(const std::vector<VODTaskFile>& files, int64_t offset, uint8_t* data,
                        size_t length);
