// Whole files: reading one with a size cap, and replacing one atomically.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum FileReadResult {
    FILE_READ_OK,
    FILE_READ_MISSING,   // no file of that name
    FILE_READ_UNOPENED,  // it exists but cannot be opened, or is no regular file
    FILE_READ_TOO_LARGE, // larger than the cap: nothing was read
    FILE_READ_FAILED,    // no room for the bytes, or the read stopped short
};

// Where the bytes go: given the file's size, room for that many bytes, or null when
// there is none. Called once, before anything is read (also for an empty file).
using FileReadSink = std::function<uint8_t*(size_t size)>;

// Reads the whole regular file at `path` when it holds at most `maxBytes` bytes.
// `error`, when given, receives the reason of any other result than FILE_READ_OK.
[[nodiscard]] FileReadResult fn_eReadWholeFile(const std::string& path, size_t maxBytes,
                                               const FileReadSink& sink,
                                               std::string* error = nullptr);
// The same into `bytes` (replacing its content; left empty unless FILE_READ_OK).
[[nodiscard]] FileReadResult fn_eReadWholeFile(const std::string& path, size_t maxBytes,
                                               std::vector<uint8_t>& bytes,
                                               std::string* error = nullptr);

// Replaces the file at `path` by `bytes` so that a crash or power loss leaves either
// the old file or the whole new one: the bytes go to a new temporary file in the same
// folder ("<path>.tmp" and a unique suffix), which is flushed to the disk and then
// renamed over `path`; the folder is flushed as well. On failure the temporary file
// is removed and the old file is untouched. The new file gets mode 0644 less the
// process's umask.
[[nodiscard]] bool fn_bWriteFileAtomically(const std::string& path, std::string_view bytes,
                                           std::string* error = nullptr);
[[nodiscard]] inline bool fn_bWriteFileAtomically(const std::string& path,
                                                  const std::vector<uint8_t>& bytes,
                                                  std::string* error = nullptr) {
    return fn_bWriteFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}
