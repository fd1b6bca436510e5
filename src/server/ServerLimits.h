// Bounds of what larkspur-server takes from clients, and its fixed periods.
#pragma once

#include "ProgClientLimits.h"

#include <cstddef>
#include <cstdint>

// A program client's contact lasts at most this long; then the server closes it.
inline constexpr int64_t PROG_CONTACT_LIMIT_MS = 60000;
// After the close request the server waits this long for the client to close.
inline constexpr int64_t PROG_CLOSE_LINGER_MS = 5000;
// Open contacts from one address, and in all.
inline constexpr size_t PROG_CONTACTS_PER_ADDRESS = 8;
inline constexpr size_t PROG_CONTACTS_MAX = 4096;
// Bytes all open contacts may hold in their receive buffers together.
inline constexpr size_t PROG_RECEIVE_BUDGET = 512 * 1024 * 1024;
// The program server's bounds together; tests narrow them.
struct ProgServerLimits {
    int64_t nContactLimitMs = PROG_CONTACT_LIMIT_MS;
    size_t nPerAddress = PROG_CONTACTS_PER_ADDRESS;
    size_t nContactsMax = PROG_CONTACTS_MAX;
    size_t nReceiveBudget = PROG_RECEIVE_BUDGET;
};
// Bytes one read turn takes from one contact before the others get theirs.
inline constexpr size_t PROG_READ_TURN = 256 * 1024;
// Program changes taken from one contact; a client offers far fewer programs.
inline constexpr size_t PROG_CHANGES_MAX = 10000;
// Torrents asked of one client in one contact; the rest at its next contact.
inline constexpr size_t PROG_REQUEST_IDS_MAX = 64;
// Frames of types the server does not use are skipped up to this size.
inline constexpr size_t PROG_OTHER_FRAME_MAX = 64 * 1024;
// The local address text a client reports (an IPv4 text field).
inline constexpr size_t PROG_ADDRESS_TEXT_MAX = 64;

// Parts of a usage record kept; longer ones are cut.
inline constexpr size_t USAGE_KIND_MAX = 32;
inline constexpr size_t USAGE_TIME_MAX = 19;
inline constexpr size_t USAGE_FIELD_NAME_MAX = 32;
inline constexpr size_t USAGE_FIELD_VALUE_MAX = 256;
// The field lines of one record together; further lines are dropped.
inline constexpr size_t USAGE_FIELDS_MAX = 64 * 1024;

// Program names as clients announce them (a record's name holds 99 bytes).
inline constexpr size_t PROGRAM_NAME_MAX = 99;
// Category names set by the administrator.
inline constexpr size_t CATEGORY_NAME_MAX = 100;
// Task names and the texts of the portal's settings.
inline constexpr size_t REPORT_KEY_MAX = 255;
inline constexpr size_t SETTING_TEXT_MAX = 4096;

// A client counts as present while its last contact is at most this old; the
// portal lists only programs of present clients.
inline constexpr int64_t CLIENT_PRESENT_SECONDS = 600;
// Jobs and their bytes that may wait for the storage thread.
inline constexpr size_t STORE_QUEUE_JOBS = 100000;
inline constexpr size_t STORE_QUEUE_BYTES = 256 * 1024 * 1024;
// The portal reloads its catalogue and settings this often.
inline constexpr int64_t PORTAL_REFRESH_MS = 1000;
