// Decodes bencoded bytes into a CBencodeNode tree.
#pragma once

#include "CBencodeNode.h"

#include <memory>

class CByteBuffer;

// Nesting and memory bounds of a decoded tree: far beyond any torrent or tracker
// response, and small enough that hostile input cannot exhaust stack or memory. A
// tree may cost at most BENCODE_MEMORY_PER_BYTE times the input's length (plus
// BENCODE_MEMORY_FLOOR), counting each node, key and string as the decoder makes
// it. The densest real inputs (lists of small peer or file dictionaries) count
// about 17 times their length, a stream of empty values 64 times: such a stream of
// 1 MiB is refused after some 30 MiB instead of costing 60 MiB.
constexpr int BENCODE_MAX_DEPTH = 256;
constexpr size_t BENCODE_MEMORY_PER_BYTE = 32;
constexpr size_t BENCODE_MEMORY_FLOOR = 64 * 1024;

// Decodes the first complete value of the buffer's whole content (its cursor is not
// used); the bytes after it are ignored. On failure prints "Decode exception!" or
// "DecodeLen exception!" to standard output and returns null.
[[nodiscard]] std::unique_ptr<CBencodeNode> fn_pDecodeBencode(const CByteBuffer& buffer);
[[nodiscard]] std::unique_ptr<CBencodeNode> fn_pDecodeBencode(const uint8_t* data, size_t n);
