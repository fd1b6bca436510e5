// Internal to the reader: the error state and the big-endian reading primitives.
// A short read sets RMFF_ERR_IO and yields 0 (or false for byte runs).
#pragma once

#include "Rmff.h"

int fn_nRmffSetError(int code);
int fn_nRmffSetError(int code, const char* text);

bool fn_bRmffSeek(RmffFile* file, uint64_t position);
uint64_t fn_nRmffTell(RmffFile* file);
uint8_t fn_nRmffReadU8(RmffFile* file);
uint16_t fn_nRmffReadU16(RmffFile* file);
uint32_t fn_nRmffReadU32(RmffFile* file);
// Reads n bytes; refuses, without allocating, a run that would pass the file's end.
bool fn_bRmffReadBytes(RmffFile* file, size_t n, std::string& out);
bool fn_bRmffReadBytes(RmffFile* file, size_t n, std::vector<uint8_t>& out);

constexpr uint32_t fn_nRmffFourCC(const char (&id)[5]) {
    return uint32_t(uint8_t(id[0])) << 24 | uint32_t(uint8_t(id[1])) << 16 |
           uint32_t(uint8_t(id[2])) << 8 | uint32_t(uint8_t(id[3]));
}
