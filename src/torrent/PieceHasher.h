// The SHA-1 of every piece of a file, read once from front to back, hashed on
// several threads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Hashes the first `size` bytes of the open file `fd` in pieces of `pieceLength`
// bytes (the last one shorter) into `hashes` (20 bytes per piece, in order).
// `progress`, when given, is called on the calling thread as bytes get hashed.
// False when the file cannot be read to `size`; `error`, when given, says why.
[[nodiscard]] bool
fn_bHashFilePieces(int fd, int64_t size, int32_t pieceLength, std::string& hashes,
                   const std::function<void(int64_t done, int64_t total)>& progress,
                   std::string* error = nullptr);
