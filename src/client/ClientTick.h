// The main panel's one-second tick counter, counted modulo 1000000.
#pragma once

#include <cstdint>

inline constexpr uint32_t CLIENT_TICK_MODULUS = 1000000;
inline constexpr int CLIENT_TICK_MS = 1000;

[[nodiscard]] constexpr uint32_t fn_nNextTickCount(uint32_t count) {
    return (count + 1) % CLIENT_TICK_MODULUS;
}
