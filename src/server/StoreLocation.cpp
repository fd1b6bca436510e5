/*
 * Turns a --db setting into an opened store with its schema migrated. A postgres URL opens
 * PostgreSQL, "sqlite:PATH" opens that file, and an empty setting opens the default file in
 * `home`. Any other text opens nothing, so the result is null.
 */
#include "StoreLocation.h"

#include "PostgresDatabase.h"
#include "SchemaMigrations.h"
#include "SqliteDatabase.h"

namespace {
constexpr std::string_view SQLITE_PREFIX = "sqlite:";

bool isPostgresUrl(const std::string& url) {
    return url.starts_with("postgresql://") || url.starts_with("postgres://");
}
} // namespace

bool fn_bIsDatabaseUrl(const std::string& url) {
    // "sqlite:" needs at least one path character after it, so "sqlite:" alone is refused.
    return url.empty() || isPostgresUrl(url) ||
           (url.starts_with(SQLITE_PREFIX) && url.size() > SQLITE_PREFIX.size());
}

std::unique_ptr<CServerStore> fn_pOpenServerStore(const std::string& url, const std::string& home) {
    std::unique_ptr<CDatabase> database;
    if (isPostgresUrl(url))
        database = CPostgresDatabase::fn_pOpen(url);
    else if (url.starts_with(SQLITE_PREFIX))
        database = CSqliteDatabase::fn_pOpen(url.substr(SQLITE_PREFIX.size()));
    else if (url.empty())
        database = CSqliteDatabase::fn_pOpen(home + "/" + DEFAULT_DATABASE_FILE);
    // A failed migration also gives null.
    if (!database || fn_eMigrateSchema(*database) != DbResult::OK)
        return nullptr;
    return std::make_unique<CServerStore>(std::move(database));
}
