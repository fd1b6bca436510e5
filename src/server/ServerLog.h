// Status lines of larkspur-server: one whole line each on standard error, also when
// several threads write at once. The one way the server reports what it does and
// what it refused.
#pragma once

[[gnu::format(printf, 1, 2)]] void fn_vServerStatus(const char* format, ...);
