// The statements of the server's store, in SQL that SQLite and PostgreSQL share.
#pragma once

#include "Database.h"

namespace store_sql {
// These constants are defined in another translation unit. The language gives no order between
// their construction and the static initializers of other files, so read them only from code that
// runs once main has started.
extern const DbStatement UPSERT_CLIENT;
extern const DbStatement CLEAR_CLIENT_PROGRAMS;
extern const DbStatement ADD_CLIENT_PROGRAM;
extern const DbStatement REMOVE_CLIENT_PROGRAM;
extern const DbStatement UPSERT_PROGRAM;
extern const DbStatement MISSING_TORRENTS;
extern const DbStatement INSERT_USAGE_RECORD;
extern const DbStatement READ_USAGE_RECORDS;
extern const DbStatement COUNT_USAGE_RECORDS;
extern const DbStatement INSERT_TORRENT;
extern const DbStatement LOAD_TORRENT;
extern const DbStatement LOAD_CATALOG;
extern const DbStatement LIST_PROGRAMS;
extern const DbStatement SET_CATEGORY;
extern const DbStatement SET_SETTING;
extern const DbStatement LOAD_SETTINGS;
extern const DbStatement INSERT_SPEED_REPORT;
extern const DbStatement READ_SPEED_REPORTS;
} // namespace store_sql
