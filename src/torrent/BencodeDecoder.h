// Decodes bencoded bytes into a CBencodeNode tree.
#pragma once

#include "CBencodeNode.h"

#include <memory>

class CByteBuffer;

// Nesting and size bounds of a decoded tree: far beyond any torrent or tracker
// response, and small enough that hostile input cannot exhaust stack or memory.
constexpr int BENCODE_MAX_DEPTH = 256;
constexpr size_t BENCODE_MAX_NODES = 1u << 20;

// Decodes the first complete value of the buffer's whole content (its cursor is not
// used); the bytes after it are ignored. On failure prints "Decode exception!" or
// "DecodeLen exception!" to standard output and returns null.
[[nodiscard]] std::unique_ptr<CBencodeNode> fn_pDecodeBencode(const CByteBuffer& buffer);
[[nodiscard]] std::unique_ptr<CBencodeNode> fn_pDecodeBencode(const uint8_t* data, size_t n);
