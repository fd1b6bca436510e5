// The database on a PostgreSQL server (libpqxx), for deployments where several
// larkspur-server processes behind one address share one database.
#pragma once

#include "Database.h"

#include <memory>
#include <set>
#include <string>

class CPostgresDatabase : public CDatabase {
public:
    // `url`: a libpq connection string such as postgresql://user@host:port/name. Null,
    // with a status line, when the server cannot be reached.
    [[nodiscard]] static std::unique_ptr<CPostgresDatabase> fn_pOpen(const std::string& url);
    ~CPostgresDatabase() override;

    DbDialect fn_eDialect() const override { return DbDialect::POSTGRESQL; }
    [[nodiscard]] DbResult
    fn_eTransaction(DbAccess access, const std::function<DbResult(CDbSession&)>& body) override;

    // For the session: prepares a statement on this connection once.
    void fn_vPrepare(const DbStatement& statement);

private:
    struct Connection; // the libpqxx connection
    explicit CPostgresDatabase(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> m_pConnection;
    std::set<std::string> m_setPrepared;
};
