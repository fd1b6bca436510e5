// The database in one SQLite file (the default: nothing to set up). Write-ahead
// logging lets the portal read while the storage thread writes.
#pragma once

#include "Database.h"

#include <map>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

class CSqliteDatabase : public CDatabase, private CDbSession {
public:
    // Null, with a status line, when the file cannot be opened or set up.
    [[nodiscard]] static std::unique_ptr<CSqliteDatabase> fn_pOpen(const std::string& path);

    DbDialect fn_eDialect() const override { return DbDialect::SQLITE; }
    [[nodiscard]] DbResult
    fn_eTransaction(DbAccess access, const std::function<DbResult(CDbSession&)>& body) override;

private:
    struct CloseDb {
        void operator()(sqlite3* db) const;
    };
    struct FinalizeStatement {
        void operator()(sqlite3_stmt* statement) const;
    };
    using StatementPtr = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

    explicit CSqliteDatabase(sqlite3* db) : m_pDb(db) {}
    DbResult fn_eRun(const DbStatement& statement, const std::vector<DbValue>& params,
                     std::vector<DbRow>* rows) override;
    DbResult fn_eRunScript(const std::string& sql) override;
    sqlite3_stmt* fn_pPrepared(const DbStatement& statement);
    DbResult fn_eFail(const char* what);

    std::unique_ptr<sqlite3, CloseDb> m_pDb;
    std::map<std::string, StatementPtr> m_mStatements;
};
