/*
 * Prints timestamped status lines to standard error and formats byte rates.
 */
#include "NodeStatus.h"

#include <chrono>
#include <cstdio>

namespace {
// This is set during static initialization, so the seconds count from program load, e.g. "[
// 12.345] text".
const auto g_cStart = std::chrono::steady_clock::now();
} // namespace

double fn_fNodeSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_cStart).count();
}

void fn_vNodeStatus(const std::string& text) {
    std::fprintf(stderr, "[%8.3f] %s\n", fn_fNodeSeconds(), text.c_str());
}

std::string fn_sRate(double bytesPerSecond) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f KiB/s", bytesPerSecond / 1024.0);
    return text;
}
