// The server's database connection, the same for SQLite and PostgreSQL: schema text
// run as it is, and named statements whose values are always bound as parameters
// ($1, $2, ... in the statement text), never written into it. A driver prints the
// database's own message as a status line when something fails.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

enum class DbResult { OK, FAILED };

// Bytes stored as they are (a torrent file).
struct DbBytes {
    std::string sBytes;
};
using DbValue = std::variant<std::monostate, int64_t, std::string, DbBytes>;
using DbRow = std::vector<DbValue>;

// A statement of the store: its name (drivers prepare each once per connection),
// its text with $N parameters, and the kinds of its result columns, one letter a
// column: 'i' integer, 't' text, 'b' bytes.
struct DbStatement {
    const char* sName;
    const char* sSql;
    const char* sColumns = "";
};

// Runs statements inside one transaction.
class CDbSession {
public:
    virtual ~CDbSession() = default;
    // Result rows are appended to `rows` when it is given.
    [[nodiscard]] virtual DbResult fn_eRun(const DbStatement& statement,
                                           const std::vector<DbValue>& params,
                                           std::vector<DbRow>* rows = nullptr) = 0;
    // Schema text of one or more statements without parameters.
    [[nodiscard]] virtual DbResult fn_eRunScript(const std::string& sql) = 0;
};

enum class DbDialect { SQLITE, POSTGRESQL };
// Whether a transaction only reads (it then never waits for writers) or also writes.
enum class DbAccess { READ, WRITE };

class CDatabase {
public:
    virtual ~CDatabase() = default;
    virtual DbDialect fn_eDialect() const = 0;
    // Runs `body` in a transaction: committed when it returns OK, rolled back when it
    // fails or the commit fails. A writing transaction waits for other writers (also
    // in other processes sharing the database).
    [[nodiscard]] virtual DbResult
    fn_eTransaction(DbAccess access, const std::function<DbResult(CDbSession&)>& body) = 0;
};

// Reads a column of a result row.
int64_t fn_nDbInt(const DbRow& row, size_t column);
const std::string& fn_sDbText(const DbRow& row, size_t column);
const std::string& fn_sDbBytes(const DbRow& row, size_t column);
