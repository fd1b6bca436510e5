/*
 * Implements the database interface over one SQLite connection. fn_pOpen opens or creates the
 * file, sets a busy wait and switches to write-ahead logging. fn_eTransaction wraps a body in
 * BEGIN and COMMIT and rolls back on any failure. fn_eRun prepares each statement once, keyed by
 * name, binds the parameters, steps through the rows and converts each column as the statement's
 * column letters say. Failures become status lines and FAILED.
 */
#include "SqliteDatabase.h"

#include "ServerLog.h"

#include <sqlite3.h>

namespace {
// SQLite numbers its parameters ?N where the statements say $N.
std::string sqliteParameters(const char* sql) {
    std::string text(sql);
    // Only a '$' followed by a digit 1 to 9 is rewritten, so "$1" becomes "?1", "$12" becomes
    // "?12", and any other '$' stays.
    for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '9')
            text[at] = '?';
    }
    return text;
}

constexpr int BUSY_WAIT_MS = 10000;
} // namespace

void CSqliteDatabase::CloseDb::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

void CSqliteDatabase::FinalizeStatement::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

std::unique_ptr<CSqliteDatabase> CSqliteDatabase::fn_pOpen(const std::string& path) {
    sqlite3* raw = nullptr;
    const int opened =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The wrapper is made before the check so that a handle SQLite returns even on failure is
    // closed by its deleter.
    std::unique_ptr<CSqliteDatabase> database(new CSqliteDatabase(raw));
    if (opened != SQLITE_OK) {
        fn_vServerStatus("database %s cannot be opened: %s", path.c_str(),
                         raw ? sqlite3_errmsg(raw) : sqlite3_errstr(opened));
        return nullptr;
    }
    // While another connection holds the lock, calls retry for up to ten seconds before failing.
    sqlite3_busy_timeout(raw, BUSY_WAIT_MS);
    // With write-ahead logging, readers and the writer do not block each other; NORMAL syncs less
    // often than FULL.
    if (database->fn_eRunScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") !=
        DbResult::OK)
        return nullptr;
    return database;
}

// Reports the connection's latest error under the statement's name, and gives FAILED for the
// caller to return.
DbResult CSqliteDatabase::fn_eFail(const char* what) {
    fn_vServerStatus("database: %s: %s", what, sqlite3_errmsg(m_pDb.get()));
    return DbResult::FAILED;
}

DbResult CSqliteDatabase::fn_eTransaction(DbAccess access,
                                          const std::function<DbResult(CDbSession&)>& body) {
    // A writer takes the write lock at once (IMMEDIATE), so that no transaction has
    // to give up half-way because another connection wrote first.
    if (fn_eRunScript(access == DbAccess::WRITE ? "BEGIN IMMEDIATE" : "BEGIN") != DbResult::OK)
        return DbResult::FAILED;
    // The body runs on this same connection. A failing body and a failed COMMIT both lead to
    // ROLLBACK, whose own result is ignored.
    if (body(*this) == DbResult::OK && fn_eRunScript("COMMIT") == DbResult::OK)
        return DbResult::OK;
    (void)fn_eRunScript("ROLLBACK");
    return DbResult::FAILED;
}

DbResult CSqliteDatabase::fn_eRunScript(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_pDb.get(), sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK)
        return DbResult::OK;
    fn_vServerStatus("database: %s", error ? error : "statement failed");
    sqlite3_free(error);
    return DbResult::FAILED;
}

sqlite3_stmt* CSqliteDatabase::fn_pPrepared(const DbStatement& statement) {
    // The cache is keyed by name alone, so each sName must stand for one SQL text.
    auto found = m_mStatements.find(statement.sName);
    if (found != m_mStatements.end())
        return found->second.get();
    sqlite3_stmt* prepared = nullptr;
    const std::string sql = sqliteParameters(statement.sSql);
    // The persistent flag marks the statement as one that is kept and reused. The length counts
    // the terminating zero.
    if (sqlite3_prepare_v3(m_pDb.get(), sql.c_str(), static_cast<int>(sql.size() + 1),
                           SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK) {
        (void)fn_eFail(statement.sName);
        return nullptr;
    }
    // The cache owns the statement; its deleter finalizes it when the database object goes.
    m_mStatements.emplace(statement.sName, StatementPtr(prepared));
    return prepared;
}

DbResult CSqliteDatabase::fn_eRun(const DbStatement& statement, const std::vector<DbValue>& params,
                                  std::vector<DbRow>* rows) {
    sqlite3_stmt* prepared = fn_pPrepared(statement);
    if (!prepared)
        return DbResult::FAILED;
    // Bindings and the cursor are cleared whichever way this returns.
    struct Reset {
        sqlite3_stmt* statement;
        ~Reset() {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    } reset{prepared};
    for (size_t i = 0; i < params.size(); ++i) {
        // SQLite counts parameters from 1, so params[0] binds ?1.
        const int index = static_cast<int>(i + 1);
        const DbValue& value = params[i];
        int bound = SQLITE_OK;
        // An int64 binds as an integer, a string as UTF-8 text and DbBytes as a blob; any other
        // alternative binds NULL. SQLITE_TRANSIENT makes SQLite copy the bytes at bind time.
        if (const auto* number = std::get_if<int64_t>(&value))
            bound = sqlite3_bind_int64(prepared, index, *number);
        else if (const auto* text = std::get_if<std::string>(&value))
            bound = sqlite3_bind_text64(prepared, index, text->data(), text->size(),
                                        SQLITE_TRANSIENT, SQLITE_UTF8);
        else if (const auto* bytes = std::get_if<DbBytes>(&value))
            bound = sqlite3_bind_blob64(prepared, index, bytes->sBytes.data(), bytes->sBytes.size(),
                                        SQLITE_TRANSIENT);
        else
            bound = sqlite3_bind_null(prepared, index);
        if (bound != SQLITE_OK)
            return fn_eFail(statement.sName);
    }
    // sColumns has one letter per column read: 'i' integer, 'b' bytes, anything else text. Columns
    // beyond its length are not read; READ_VERSION's "i" reads one integer.
    const std::string_view columns = statement.sColumns;
    for (;;) {
        const int stepped = sqlite3_step(prepared);
        if (stepped == SQLITE_DONE)
            return DbResult::OK;
        if (stepped != SQLITE_ROW)
            return fn_eFail(statement.sName);
        // Without a rows vector the statement still steps to the end, so writes run fully and any
        // rows are discarded.
        if (!rows)
            continue;
        DbRow& row = rows->emplace_back();
        for (size_t c = 0; c < columns.size(); ++c) {
            const int column = static_cast<int>(c);
            // A NULL stays monostate whatever letter its column has.
            if (sqlite3_column_type(prepared, column) == SQLITE_NULL) {
                row.emplace_back(std::monostate{});
            } else if (columns[c] == 'i') {
                row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(prepared, column)));
            } else {
                // Text is also read as a blob, which gives the raw bytes unconverted. A
                // zero-length value can give a null pointer, hence the fallback to "".
                const auto* data = static_cast<const char*>(sqlite3_column_blob(prepared, column));
                std::string bytes(data ? data : "",
                                  static_cast<size_t>(sqlite3_column_bytes(prepared, column)));
                if (columns[c] == 'b')
                    row.emplace_back(DbBytes{std::move(bytes)});
                else
                    row.emplace_back(std::move(bytes));
            }
        }
    }
}
