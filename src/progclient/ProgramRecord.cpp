/*
 * Stores a program's name in the record's fixed, zero-filled array and reads it back.
 */
#include "ProgramRecord.h"

#include <algorithm>
#include <cstring>

void fn_vSetProgramName(ProgramRecord& record, std::string_view name) {
    size_t length = std::min(name.size(), sizeof(record.szName) - 1);
    // Back off over continuation bytes so a cut never splits a character.
    while (length > 0 && length < name.size() &&
           (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    // Zeroing the whole array leaves at least one zero byte after the name, since length stays
    // below the array size.
    std::memset(record.szName, 0, sizeof(record.szName));
    std::memcpy(record.szName, name.data(), length);
}

std::string_view fn_sProgramName(const ProgramRecord& record) {
    return std::string_view(record.szName, strnlen(record.szName, sizeof(record.szName)));
}
