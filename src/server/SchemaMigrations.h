// The server's one schema, for SQLite and PostgreSQL alike, as numbered migrations.
// Opening a database applies the ones it lacks, in order, in one transaction; a
// database written by a newer server is refused.
#pragma once

#include "Database.h"

inline constexpr int64_t SCHEMA_VERSION_LATEST = 1;

[[nodiscard]] DbResult fn_eMigrateSchema(CDatabase& database);
