// The one way to print a diagnostic line. Callers pass the exact text of the line,
// its line feed included, with printf-style arguments, and say what kind of line it
// is; the kind alone decides the stream:
//   DIAG_ENGINE        the engines' diagnostic lines: standard output
//   DIAG_SOCKET_ERROR  socket errors of the listener and of connections: standard error
//   DIAG_FRONT_END     status and error lines of larkspur-node and the tools: standard error
// Each line is written whole and flushed at once, so lines of several threads do not
// mix and none is lost when the process ends abruptly.
#pragma once

enum DiagKind { DIAG_ENGINE, DIAG_SOCKET_ERROR, DIAG_FRONT_END };

[[gnu::format(printf, 2, 3)]] void fn_vPrintDiag(DiagKind kind, const char* format, ...);
