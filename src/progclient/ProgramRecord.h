// A program as the engines exchange it: a name of 100 bytes, a 20-byte id (the
// torrent's info-hash for a video on demand, the channel id for a live channel)
// and its kind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum ProgramKind : int32_t { PROGRAM_KIND_LIVE = 0, PROGRAM_KIND_VOD = 1 };

struct ProgramRecord {
    // Zero-terminated within its 100 bytes.
    char szName[100] = {};
    uint8_t aId[20] = {};
    int32_t nKind = PROGRAM_KIND_VOD;
};

// Stores `name` cut to 99 bytes, never inside a UTF-8 character, and terminated.
void fn_vSetProgramName(ProgramRecord& record, std::string_view name);
// The name up to its terminator (or the whole field when it has none).
std::string_view fn_sProgramName(const ProgramRecord& record);
