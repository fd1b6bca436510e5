/*
 * Writes printf-style diagnostic lines: engine and trace lines to standard output, socket-error
 * and front-end lines to standard error.
 */
#include "Diagnostics.h"

#include <cstdarg>
#include <cstdio>

namespace {
std::FILE* streamFor(DiagKind kind) {
    switch (kind) {
    case DIAG_ENGINE:
    case DIAG_TRACE:
        return stdout;
    case DIAG_SOCKET_ERROR:
    case DIAG_FRONT_END:
        return stderr;
    }
    // A value outside the enum also goes to standard error.
    return stderr;
}
} // namespace

void fn_vPrintDiag(DiagKind kind, const char* format, ...) {
    std::FILE* stream = streamFor(kind);
    va_list args;
    va_start(args, format);
    std::vfprintf(stream, format, args);
    va_end(args);
    // Trace lines stay buffered; every other kind is flushed at once.
    if (kind != DIAG_TRACE)
        std::fflush(stream);
}
