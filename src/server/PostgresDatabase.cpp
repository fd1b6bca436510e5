/*
 * Implements the database on PostgreSQL through libpqxx. Each fn_eTransaction opens a read-only or
 * read-write libpqxx transaction on the one connection, hands the body a PgSession over it, and
 * commits only when the body returns OK. Statements are prepared by name on first use. Parameters
 * are sent as text, or as null for an absent value, with bytes in bytea hex form. Exceptions from
 * libpqxx anywhere in a transaction are caught at its edge and become FAILED with a status line.
 */
#include "PostgresDatabase.h"

#include "ServerLog.h"

#include <pqxx/pqxx>

namespace {
// A statement parameter as libpq takes it: text, or null.
struct PgParam {
    bool bNull = true;
    std::string sText;
};
} // namespace

namespace pqxx {
// Teaches libpqxx to pass a PgParam as a dynamic parameter: bNull maps to SQL null, otherwise the
// text is sent as it is.
template <> struct string_traits<PgParam> {
    static constexpr const char* name() noexcept { return "PgParam"; }
    static constexpr bool has_null() noexcept { return true; }
    static bool is_null(const PgParam& param) { return param.bNull; }
    static PgParam null() { return {}; }
    static std::string to_string(const PgParam& param) { return param.sText; }
};
} // namespace pqxx

namespace {
std::string hexBytes(const std::string& bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    // Bytes 0x01 0xAB become "\x01ab"; the leading backslash-x marks PostgreSQL's hex bytea input.
    std::string text = "\\x";
    text.reserve(2 + 2 * bytes.size());
    for (unsigned char c : bytes) {
        text += DIGITS[c >> 4];
        text += DIGITS[c & 0x0F];
    }
    return text;
}

PgParam toParam(const DbValue& value) {
    if (const auto* number = std::get_if<int64_t>(&value))
        return {false, std::to_string(*number)};
    if (const auto* text = std::get_if<std::string>(&value))
        return {false, *text};
    if (const auto* bytes = std::get_if<DbBytes>(&value))
        return {false, hexBytes(bytes->sBytes)}; // bytea in its hex input form
    // std::monostate, the only remaining alternative, becomes a null parameter.
    return {};
}

class PgSession : public CDbSession {
public:
    PgSession(CPostgresDatabase& database, pqxx::transaction_base& transaction)
        : m_rDatabase(database), m_rTransaction(transaction) {}

    DbResult fn_eRun(const DbStatement& statement, const std::vector<DbValue>& params,
                     std::vector<DbRow>* rows) override {
        // Called before every run, but only the first use of a name reaches the server; a failing
        // prepare or execution throws out to fn_eTransaction.
        m_rDatabase.fn_vPrepare(statement);
        std::vector<PgParam> values;
        values.reserve(params.size());
        for (const DbValue& value : params)
            values.push_back(toParam(value));
        const pqxx::result result = m_rTransaction.exec_prepared(
            statement.sName, pqxx::prepare::make_dynamic_params(values));
        if (!rows)
            return DbResult::OK;
        // Columns are read by the statement's kind letters, not by the result's own count. A null
        // field becomes monostate whatever its letter, and any letter other than 'i' or 'b' is
        // read as text.
        const std::string_view columns = statement.sColumns;
        for (const pqxx::row& fields : result) {
            DbRow& row = rows->emplace_back();
            for (size_t c = 0; c < columns.size(); ++c) {
                const pqxx::field field = fields[static_cast<pqxx::row::size_type>(c)];
                if (field.is_null())
                    row.emplace_back(std::monostate{});
                else if (columns[c] == 'i')
                    row.emplace_back(field.as<int64_t>());
                else if (columns[c] == 'b')
                    row.emplace_back(DbBytes{pqxx::binarystring(field).str()});
                else
                    row.emplace_back(std::string(field.c_str(), field.size()));
            }
        }
        return DbResult::OK;
    }

    DbResult fn_eRunScript(const std::string& sql) override {
        // Script errors throw rather than return FAILED.
        m_rTransaction.exec(sql);
        return DbResult::OK;
    }

private:
    CPostgresDatabase& m_rDatabase;
    pqxx::transaction_base& m_rTransaction;
};

template <class Transaction>
DbResult runIn(CPostgresDatabase& database, pqxx::connection& connection,
               const std::function<DbResult(CDbSession&)>& body) {
    Transaction transaction(connection);
    PgSession session(database, transaction);
    if (body(session) != DbResult::OK)
        return DbResult::FAILED; // the transaction's destructor rolls it back
    transaction.commit();
    return DbResult::OK;
}
} // namespace

struct CPostgresDatabase::Connection {
    explicit Connection(const std::string& url) : cConnection(url) {}
    pqxx::connection cConnection;
};

CPostgresDatabase::CPostgresDatabase(std::unique_ptr<Connection> connection)
    : m_pConnection(std::move(connection)) {}

CPostgresDatabase::~CPostgresDatabase() = default;

std::unique_ptr<CPostgresDatabase> CPostgresDatabase::fn_pOpen(const std::string& url) {
    try {
        return std::unique_ptr<CPostgresDatabase>(
            new CPostgresDatabase(std::make_unique<Connection>(url)));
    } catch (const std::exception& error) {
        // The connection string may hold a password: it is not repeated here.
        fn_vServerStatus("the PostgreSQL database cannot be reached: %s", error.what());
        return nullptr;
    }
}

void CPostgresDatabase::fn_vPrepare(const DbStatement& statement) {
    // set::insert reports true only for a name not seen before, so each statement is prepared once
    // on this connection.
    if (m_setPrepared.insert(statement.sName).second)
        m_pConnection->cConnection.prepare(statement.sName, statement.sSql);
}

DbResult CPostgresDatabase::fn_eTransaction(DbAccess access,
                                            const std::function<DbResult(CDbSession&)>& body) {
    // libpqxx reports failures as exceptions; here they become results.
    try {
        if (access == DbAccess::READ)
            return runIn<pqxx::read_transaction>(*this, m_pConnection->cConnection, body);
        // Writes use pqxx::work, a read-write transaction.
        return runIn<pqxx::work>(*this, m_pConnection->cConnection, body);
    } catch (const std::exception& error) {
        fn_vServerStatus("database: %s", error.what());
        return DbResult::FAILED;
    }
}
