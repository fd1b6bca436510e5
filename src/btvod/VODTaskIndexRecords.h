// The records of the task index "VODTask.index": 276 bytes each, no header; the
// info-hash (20 bytes) and the name of the task's state file (256 bytes,
// NUL-terminated). Only names that stay inside the media folder are accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct VODTaskIndexRecord {
    uint8_t aInfoHash[20] = {};
    std::string sStateName;
};

constexpr size_t VOD_INDEX_RECORD_SIZE = 276;
constexpr size_t VOD_INDEX_NAME_SIZE = 256;
// An index larger than this is not read (and so never rewritten).
constexpr size_t VOD_INDEX_MAX_SIZE = 64u << 20;

// A state-file name: 1 to 255 characters, no '/', not "." or "..".
[[nodiscard]] bool fn_bValidStateName(const std::string& name);
// The whole records of the bytes, in order; a trailing partial record and records
// whose name is unterminated or not a valid state-file name are left out.
std::vector<VODTaskIndexRecord> fn_vDecodeIndexRecords(const uint8_t* data, size_t size);
std::vector<uint8_t> fn_vEncodeIndexRecords(const std::vector<VODTaskIndexRecord>& records);
// Reads the index file; false when it cannot be read or is too large. A missing
// file reads as no records.
[[nodiscard]] bool fn_bReadIndexFile(const std::string& path,
                                     std::vector<VODTaskIndexRecord>& records);
