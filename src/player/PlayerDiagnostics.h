// The player's diagnostic lines: printf-style, one line on standard output.
#pragma once

[[gnu::format(printf, 1, 2)]] void fn_vPlayerDiagnostic(const char* format, ...);
