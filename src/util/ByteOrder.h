// Fixed-width integers in byte order: big-endian (network order, every wire and file
// format of this system unless it says otherwise) and little-endian (the store's
// state-file counts). The pointer must have room for the width; nothing is checked.
#pragma once

#include <cstdint>

[[nodiscard]] constexpr uint16_t fn_nReadU16BE(const uint8_t* p) {
    return static_cast<uint16_t>(uint16_t{p[0]} << 8 | p[1]);
}

[[nodiscard]] constexpr uint32_t fn_nReadU32BE(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

[[nodiscard]] constexpr uint64_t fn_nReadU64BE(const uint8_t* p) {
    return uint64_t{fn_nReadU32BE(p)} << 32 | fn_nReadU32BE(p + 4);
}

constexpr void fn_vWriteU16BE(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

constexpr void fn_vWriteU32BE(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

constexpr void fn_vWriteU64BE(uint8_t* p, uint64_t value) {
    fn_vWriteU32BE(p, static_cast<uint32_t>(value >> 32));
    fn_vWriteU32BE(p + 4, static_cast<uint32_t>(value));
}

[[nodiscard]] constexpr uint32_t fn_nReadU32LE(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

constexpr void fn_vWriteU32LE(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}
