/*
 * Defines each statement of the store as a name, SQL text with numbered $n parameters and, for
 * statements that return rows, a string with one letter per result column. The ON CONFLICT clauses
 * make most writes upserts, so the same report arriving twice updates rows instead of failing.
 * Each conflict target needs a matching unique key in the schema.
 */
#include "StoreStatements.h"

namespace store_sql {

// A client is keyed by address and port. A client seen again keeps its row and takes the new
// reported address and contact time.
const DbStatement UPSERT_CLIENT{
    "upsert_client",
    "INSERT INTO clients (address, port, reported_address, last_contact) VALUES ($1, $2, $3, $4) "
    "ON CONFLICT (address, port) DO UPDATE SET reported_address = excluded.reported_address, "
    "last_contact = excluded.last_contact"};

const DbStatement CLEAR_CLIENT_PROGRAMS{
    "clear_client_programs", "DELETE FROM client_programs WHERE address = $1 AND port = $2"};

// Adding never unmarks: a program stays marked once it was.
const DbStatement ADD_CLIENT_PROGRAM{
    "add_client_program",
    "INSERT INTO client_programs (address, port, id, kind, marked) VALUES ($1, $2, $3, $4, $5) "
    "ON CONFLICT (address, port, id, kind) DO UPDATE SET marked = CASE WHEN excluded.marked > "
    "client_programs.marked THEN excluded.marked ELSE client_programs.marked END"};

const DbStatement REMOVE_CLIENT_PROGRAM{
    "remove_client_program",
    "DELETE FROM client_programs WHERE address = $1 AND port = $2 AND id = $3 AND kind = $4"};

// A later announcement renames a program. first_seen keeps the value of the first insert because
// the update never sets it.
const DbStatement UPSERT_PROGRAM{
    "upsert_program", "INSERT INTO programs (id, kind, name, first_seen) VALUES ($1, $2, $3, $4) "
                      "ON CONFLICT (id, kind) DO UPDATE SET name = excluded.name"};

// Programs of kind 1 that one client offers and that have no torrents row yet. At most $3 ids come
// back, lowest first.
const DbStatement MISSING_TORRENTS{
    "missing_torrents",
    "SELECT cp.id FROM client_programs cp WHERE cp.address = $1 AND cp.port = $2 AND cp.kind = 1 "
    "AND NOT EXISTS (SELECT 1 FROM torrents t WHERE t.id = cp.id) ORDER BY cp.id LIMIT $3",
    "t"};

const DbStatement INSERT_USAGE_RECORD{
    "insert_usage_record",
    "INSERT INTO usage_records (address, port, received_at, kind, time, fields) "
    "VALUES ($1, $2, $3, $4, $5, $6)"};

// Paging by sequence number: $1 is the last seq already read, so passing back a page's highest seq
// fetches the next. For example, $1 = 0 and $2 = 100 gives the first 100 records with seq above 0.
const DbStatement READ_USAGE_RECORDS{
    "read_usage_records",
    "SELECT seq, address, port, received_at, kind, time, fields FROM usage_records "
    "WHERE seq > $1 ORDER BY seq LIMIT $2",
    "itiittt"};

// Counts every stored record, with no filter.
const DbStatement COUNT_USAGE_RECORDS{"count_usage_records", "SELECT COUNT(*) FROM usage_records",
                                      "i"};

// A torrent is stored once; every later copy has the same bytes (the same hash).
const DbStatement INSERT_TORRENT{
    "insert_torrent",
    "INSERT INTO torrents (id, name, size, data, stored_at) VALUES ($1, $2, $3, $4, $5) "
    "ON CONFLICT (id) DO NOTHING"};

// Gives no row when the id has no stored torrent.
const DbStatement LOAD_TORRENT{"load_torrent", "SELECT data FROM torrents WHERE id = $1", "b"};

// Programs offered by clients seen since $1: live ones, and videos on demand whose
// torrent the server holds. Categories by name, newest programs first.
const DbStatement LOAD_CATALOG{
    "load_catalog",
    "SELECT p.id, p.kind, p.name, COALESCE(c.category, $2), COUNT(*) FROM client_programs cp "
    "JOIN clients cl ON cl.address = cp.address AND cl.port = cp.port "
    "JOIN programs p ON p.id = cp.id AND p.kind = cp.kind "
    "LEFT JOIN categories c ON c.id = cp.id "
    "WHERE cl.last_contact >= $1 "
    "AND (cp.kind = 0 OR EXISTS (SELECT 1 FROM torrents t WHERE t.id = cp.id)) "
    "GROUP BY p.id, p.kind, p.name, c.category, p.first_seen "
    "ORDER BY 4, p.first_seen DESC, p.id, p.kind",
    "titti"};

// Every program ever announced, with its present clients and whether its torrent is held.
const DbStatement LIST_PROGRAMS{
    "list_programs",
    "SELECT p.id, p.kind, p.name, COALESCE(c.category, $2), "
    "(SELECT COUNT(*) FROM client_programs cp JOIN clients cl ON cl.address = cp.address "
    "AND cl.port = cp.port WHERE cp.id = p.id AND cp.kind = p.kind AND cl.last_contact >= $1), "
    "CASE WHEN EXISTS (SELECT 1 FROM torrents t WHERE t.id = p.id) THEN 1 ELSE 0 END "
    "FROM programs p LEFT JOIN categories c ON c.id = p.id "
    "ORDER BY 4, p.first_seen DESC, p.id, p.kind",
    "tittii"};

// Categories are keyed on id alone, and the catalog queries join them on id only. Every kind
// sharing an id therefore shows the same category.
const DbStatement SET_CATEGORY{"set_category",
                               "INSERT INTO categories (id, category) VALUES ($1, $2) "
                               "ON CONFLICT (id) DO UPDATE SET category = excluded.category"};

// Writing a key that already exists replaces its value.
const DbStatement SET_SETTING{"set_setting",
                              "INSERT INTO settings (key, value) VALUES ($1, $2) "
                              "ON CONFLICT (key) DO UPDATE SET value = excluded.value"};

const DbStatement LOAD_SETTINGS{"load_settings", "SELECT key, value FROM settings", "tt"};

const DbStatement INSERT_SPEED_REPORT{
    "insert_speed_report",
    "INSERT INTO speed_reports (direction, task, speed, address, received_at) "
    "VALUES ($1, $2, $3, $4, $5)"};

// Returns every stored report ordered by seq, with no LIMIT.
const DbStatement READ_SPEED_REPORTS{
    "read_speed_reports", "SELECT direction, task, speed, address FROM speed_reports ORDER BY seq",
    "ttit"};

} // namespace store_sql
