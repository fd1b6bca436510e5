// printf-style formatting into a text of any length.
#pragma once

#include <string>

[[gnu::format(printf, 1, 2)]] [[nodiscard]] std::string fn_sFormat(const char* format, ...);
