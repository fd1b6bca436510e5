#include "ServerLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

void fn_vServerStatus(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (length < 0)
        return;
    static std::mutex s_mxLines;
    std::lock_guard<std::mutex> lock(s_mxLines);
    std::fprintf(stderr, "larkspur-server: %s\n", line);
}
