/*
 * Prints one formatted line to standard output and flushes it at once.
 */
#include "PlayerDiagnostics.h"

#include <cstdarg>
#include <cstdio>

void fn_vPlayerDiagnostic(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
    std::fflush(stdout);
}
