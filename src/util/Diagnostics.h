// The one way to print a diagnostic line. Callers pass the exact text of the line,
// its line feed included, with printf-style arguments, and say what kind of line it
// is; the kind alone decides the stream:
//   DIAG_ENGINE        the engines' diagnostic lines: standard output
//   DIAG_SOCKET_ERROR  socket errors of the listener and of connections: standard error
//   DIAG_FRONT_END     status and error lines of larkspur-node and the tools: standard error
//   DIAG_TRACE         the engines' lines about each block moved (a request sent, a
//                      message taken, a piece finished): standard output, not flushed
//                      one by one
// Each line is written whole, so lines of several threads do not mix. Every kind but
// DIAG_TRACE is flushed at once, so none is lost when the process ends abruptly; trace
// lines, thousands a second while a download runs, go out with the next flushed line
// on standard output (keeping their order), when the stream's buffer fills, or at exit.
#pragma once

enum DiagKind { DIAG_ENGINE, DIAG_SOCKET_ERROR, DIAG_FRONT_END, DIAG_TRACE };

[[gnu::format(printf, 2, 3)]] void fn_vPrintDiag(DiagKind kind, const char* format, ...);
