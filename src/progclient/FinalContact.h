// The last contact with the program server before the engines stop: the usage
// records and table changes still queued get one chance to leave, within a bound,
// so that a server that is down or never answers cannot hold the exit up.
#pragma once

#include <chrono>

// How the last contact ended.
enum class FinalContact {
    NothingPending, // nothing was queued: no contact made
    Delivered,      // a contact delivered everything that was queued
    Undelivered,    // the contact failed; what it took is queued again
    TimedOut,       // the bound passed with a contact still open or not yet made
    NotContacting,  // the program client does not run its server connections
};

// The bound of the last contact: connect, send and the server's close.
inline constexpr std::chrono::milliseconds FINAL_CONTACT_LIMIT{3000};

// The result's name for diagnostics ("delivered", "timed out", ...).
[[nodiscard]] const char* fn_sFinalContactName(FinalContact result);
