// Handing a second launch's command line to the running copy over the per-user
// local socket. The sender writes the text (UTF-8, cut to the saved command line's
// length) and one zero byte; the receiver answers one acceptance byte and closes.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// The running copy keeps at most this many characters of a command line.
inline constexpr size_t SAVED_COMMAND_LINE_MAX_CHARS = 520;
// A message longer than this (terminator included) is refused unread.
inline constexpr size_t HANDOVER_MAX_BYTES = 64 * 1024;
inline constexpr char HANDOVER_ACCEPTED = 'A';
inline constexpr std::chrono::milliseconds HANDOVER_TIME_LIMIT{5000};

enum class HandOverResult {
    HandedOver,
    NoListener,  // nothing listened on the socket before the time limit
    NotAccepted, // connected, but no acceptance came back in time
};

// Connects (trying again while the running copy is still starting), sends and waits
// for the acceptance; everything within `limit`.
[[nodiscard]] HandOverResult fn_eHandOverCommandLine(const std::string& socketPath,
                                                     const std::string& commandLine,
                                                     std::chrono::milliseconds limit);

// The text a running copy keeps of a received or launched command line.
[[nodiscard]] std::string fn_sSavedCommandLine(const std::string& commandLine);
