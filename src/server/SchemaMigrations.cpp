/*
 * Brings a database's schema up to SCHEMA_VERSION_LATEST by running each migration newer than the
 * version stored in table schema_version, in the order listed. All steps run in one write
 * transaction whose body returns FAILED at the first failing step. The stored version is written
 * after each migration's script, so it names the last one applied. Each migration's SQL is written
 * once with placeholders, which dialectText turns into the types of SQLite or PostgreSQL.
 */
#include "SchemaMigrations.h"

#include "ServerLog.h"

#include <string>

namespace {
// Entries must stand in ascending nVersion order, because the loop applies them as listed and
// stores each one's number as the version.
struct Migration {
    int64_t nVersion;
    // Portable SQL; ${SERIAL} and ${BYTES} stand for the two types the dialects name
    // differently.
    const char* sSql;
};

// Ids are 40 lower-case hexadecimal digits; times are seconds since 1970.
constexpr Migration MIGRATIONS[] = {
    {1, R"SQL(
CREATE TABLE clients (
    address TEXT NOT NULL,          -- the address the client contacts from
    port INTEGER NOT NULL,          -- the listening port it reports
    reported_address TEXT NOT NULL, -- the local address it reports
    last_contact BIGINT NOT NULL,
    PRIMARY KEY (address, port));
CREATE TABLE client_programs (
    address TEXT NOT NULL,
    port INTEGER NOT NULL,
    id TEXT NOT NULL,
    kind INTEGER NOT NULL,          -- 1 video on demand, 0 live
    marked INTEGER NOT NULL,
    PRIMARY KEY (address, port, id, kind));
CREATE INDEX client_programs_by_id ON client_programs (id, kind);
CREATE TABLE programs (
    id TEXT NOT NULL,
    kind INTEGER NOT NULL,
    name TEXT NOT NULL,             -- as last announced
    first_seen BIGINT NOT NULL,
    PRIMARY KEY (id, kind));
CREATE TABLE categories (
    id TEXT PRIMARY KEY,
    category TEXT NOT NULL);
CREATE TABLE torrents (
    id TEXT PRIMARY KEY,            -- the info-hash of `data`
    name TEXT NOT NULL,
    size BIGINT NOT NULL,
    data ${BYTES} NOT NULL,
    stored_at BIGINT NOT NULL);
CREATE TABLE usage_records (
    seq ${SERIAL},
    address TEXT NOT NULL,
    port INTEGER NOT NULL,
    received_at BIGINT NOT NULL,
    kind TEXT NOT NULL,
    time TEXT NOT NULL,
    fields TEXT NOT NULL);          -- "name=value" lines in record order
CREATE TABLE speed_reports (
    seq ${SERIAL},
    direction TEXT NOT NULL,        -- "download" or "upload"
    task TEXT NOT NULL,
    speed BIGINT NOT NULL,
    address TEXT NOT NULL,
    received_at BIGINT NOT NULL);
CREATE TABLE settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL);
)SQL"},
};

// Replaces every occurrence of each placeholder. Under SQLite "seq ${SERIAL}," becomes "seq
// INTEGER PRIMARY KEY AUTOINCREMENT,"; under PostgreSQL it becomes "seq BIGSERIAL PRIMARY KEY,".
std::string dialectText(const char* sql, DbDialect dialect) {
    const bool sqlite = dialect == DbDialect::SQLITE;
    std::string text(sql);
    const std::pair<std::string, std::string> names[] = {
        {"${SERIAL}", sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "BIGSERIAL PRIMARY KEY"},
        {"${BYTES}", sqlite ? "BLOB" : "BYTEA"},
    };
    for (const auto& [name, type] : names) {
        // The search resumes where the inserted type starts; no type text contains "${", so
        // inserted text is never matched again.
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
            text.replace(at, name.size(), type);
    }
    return text;
}

const DbStatement READ_VERSION{"schema_read_version", "SELECT version FROM schema_version", "i"};
const DbStatement WRITE_VERSION{"schema_write_version", "UPDATE schema_version SET version = $1"};
const DbStatement FIRST_VERSION{"schema_first_version",
                                "INSERT INTO schema_version (version) VALUES (0)"};
} // namespace

DbResult fn_eMigrateSchema(CDatabase& database) {
    return database.fn_eTransaction(DbAccess::WRITE, [&](CDbSession& session) {
        // Servers starting together against one PostgreSQL database migrate one by one.
        if (database.fn_eDialect() == DbDialect::POSTGRESQL &&
            session.fn_eRunScript("SELECT pg_advisory_xact_lock(7070)") != DbResult::OK)
            return DbResult::FAILED;
        // IF NOT EXISTS lets the first run create the table and later runs pass it by.
        if (session.fn_eRunScript(
                "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)") !=
            DbResult::OK)
            return DbResult::FAILED;
        std::vector<DbRow> rows;
        if (session.fn_eRun(READ_VERSION, {}, &rows) != DbResult::OK)
            return DbResult::FAILED;
        // A new table has no row, so one holding 0 is inserted; without it, WRITE_VERSION's UPDATE
        // would change nothing. The version then counts as 0.
        if (rows.empty() && session.fn_eRun(FIRST_VERSION, {}) != DbResult::OK)
            return DbResult::FAILED;
        const int64_t version = rows.empty() ? 0 : fn_nDbInt(rows.front(), 0);
        // A database at version 2, read by a server whose latest is 1, is refused before any
        // migration runs.
        if (version > SCHEMA_VERSION_LATEST) {
            fn_vServerStatus("the database has schema version %lld; this server knows up to %lld",
                             static_cast<long long>(version),
                             static_cast<long long>(SCHEMA_VERSION_LATEST));
            return DbResult::FAILED;
        }
        // At version 0, migration 1 runs and the stored version becomes 1. At version 1 every
        // entry is skipped and nothing is written.
        for (const Migration& migration : MIGRATIONS) {
            if (migration.nVersion <= version)
                continue;
            if (session.fn_eRunScript(dialectText(migration.sSql, database.fn_eDialect())) !=
                    DbResult::OK ||
                session.fn_eRun(WRITE_VERSION, {migration.nVersion}) != DbResult::OK)
                return DbResult::FAILED;
            fn_vServerStatus("database schema brought to version %lld",
                             static_cast<long long>(migration.nVersion));
        }
        return DbResult::OK;
    });
}
