/*
 * Formats a status line and hands it, prefixed with "larkspur-server: ", to the diagnostics
 * printer.
 */
#include "ServerLog.h"

#include "Diagnostics.h"

#include <cstdarg>
#include <cstdio>

void fn_vServerStatus(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    // Longer output is cut to 1023 bytes; a formatting error drops the line.
    const int length = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (length >= 0)
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-server: %s\n", line);
}
