// The local media record files: their names, the header of "media_files.txt" (one
// root line per searched file system, "###", the two update markers) and how it is
// read and written. Every length read from a record is bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* MEDIA_RECORD_NAME = "media_files.txt";
inline constexpr const char* MEDIA_AUX_NAME = "media_files_aux.txt";
inline constexpr const char* MEDIA_TMP_NAME = "media_files_tmp.txt";

// The longest path a record line holds; longer paths are left out of searches.
inline constexpr size_t MAX_RECORD_LINE = 4096;
// A header of more root lines than this is taken as malformed.
inline constexpr size_t MAX_ROOT_LINES = 4096;
// Offsets are written with 8 hexadecimal digits, so a record stays below 4 GiB.
inline constexpr uint64_t MAX_RECORD_BYTES = 0xFFFFFFFFull;
inline constexpr size_t COUNT_DIGITS = 10;
inline constexpr uint64_t MAX_ROOT_COUNT = 9999999999ull;

struct RootLine {
    std::string sRoot;     // a mount point ending with '/'
    uint64_t nCount = 0;   // file lines recorded under it
    uint64_t nCountAt = 0; // byte offset of the count's first digit
};

struct RecordHeader {
    std::vector<RootLine> vRoots;
    uint64_t nStartMarkerAt = 0; // byte offset of the "update_start: " line
    uint64_t nUpdateStart = 0;
    uint64_t nUpdateEnd = 0;
    uint64_t nBodyAt = 0; // byte offset of the first file line

    [[nodiscard]] bool fn_bUpdating() const { return nUpdateStart != 0 || nUpdateEnd != 0; }
    // The root line a path belongs to: the longest root that prefixes it; null when none.
    [[nodiscard]] const RootLine* fn_pRootOf(std::string_view path) const;
};

enum class HeaderRead {
    Ok,
    Malformed, // the file ends before "###", or a line or marker is not as written
};

// Reads the header from the start of `file`; leaves the stream just after it.
[[nodiscard]] HeaderRead fn_eReadRecordHeader(std::FILE* file, RecordHeader& header);

[[nodiscard]] std::string fn_sRootLine(const std::string& root, uint64_t count);
[[nodiscard]] std::string fn_sCountText(uint64_t count);
[[nodiscard]] std::string fn_sMarkerLines(uint64_t start, uint64_t end);
// The header of a record with these roots, all counts 0, and zero markers.
[[nodiscard]] std::string fn_sFreshRecord(const std::vector<std::string>& roots);

// True when `line` begins with `prefix`.
[[nodiscard]] inline bool fn_bStartsWith(std::string_view line, std::string_view prefix) {
    return line.substr(0, prefix.size()) == prefix;
}
