// The node's one-line status texts on standard error.
#pragma once

#include <cstdint>
#include <string>

// Seconds since the node started, for status and event lines.
[[nodiscard]] double fn_fNodeSeconds();
// Prints one status or event line to standard error, prefixed with the seconds.
void fn_vNodeStatus(const std::string& text);
// Bytes per second as "123.4 KiB/s".
[[nodiscard]] std::string fn_sRate(double bytesPerSecond);
