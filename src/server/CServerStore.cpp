/*
 * Implements each CServerStore method as one transaction on the owned database: WRITE for changes,
 * usage records, torrents, categories, settings and speed reports, READ for loads. Each method
 * runs named store_sql statements with positional parameters and returns what fn_eTransaction
 * reports. Read methods gather DbRows inside the transaction, then convert them into the caller's
 * output by column index after it ends. Program ids go to the database as hex text through idText
 * and come back through idOf. Speed directions go as the words written by directionText.
 */
#include "CServerStore.h"

#include "InfoHash.h"
#include "StoreStatements.h"

namespace sql = store_sql;

namespace {
// Program ids are stored and matched as hex text, so every statement that takes an id gets this
// form.
std::string idText(const ProgramId& id) {
    return fn_sHashToHex(id.data());
}

// Inverse of idText, used on id columns read back. The parse outcome is discarded, so a malformed
// column gives the caller no error signal.
ProgramId idOf(const std::string& text) {
    ProgramId id{};
    (void)fn_bHexToHash(text, id.data());
    return id;
}

// Any direction other than DOWNLOAD is written as "upload". fn_eReadSpeedReports maps the word
// back, so the two must change together.
const char* directionText(SpeedDirection direction) {
    return direction == SpeedDirection::DOWNLOAD ? "download" : "upload";
}

// Column order 0 to 4 (id, kind, name, category, clients) is shared by LOAD_CATALOG and
// LIST_PROGRAMS. LIST_PROGRAMS adds column 5 after these.
CatalogEntry catalogEntry(const DbRow& row) {
    CatalogEntry entry;
    entry.aId = idOf(fn_sDbText(row, 0));
    entry.nKind = static_cast<int32_t>(fn_nDbInt(row, 1));
    entry.sName = fn_sDbText(row, 2);
    entry.sCategory = fn_sDbText(row, 3);
    entry.nClients = fn_nDbInt(row, 4);
    return entry;
}
} // namespace

CServerStore::CServerStore(std::unique_ptr<CDatabase> database)
    : m_pDatabase(std::move(database)) {}

DbResult CServerStore::fn_eApplyChanges(const ClientKey& client, const std::string& reportedAddress,
                                        const std::vector<ProgramChange>& changes, int64_t now,
                                        size_t maxMissing, std::vector<ProgramId>& missing) {
    // Cleared first, so a failure returns an empty list rather than a stale one.
    missing.clear();
    const int64_t port = client.usPort;
    // The client upsert and all changes share one transaction, and `result` carries the first
    // failure forward. Example: RESTART, ADDED a, REMOVED b runs CLEAR, ADD+UPSERT_PROGRAM for a,
    // then REMOVE for b.
    return m_pDatabase->fn_eTransaction(DbAccess::WRITE, [&](CDbSession& session) {
        DbResult result =
            session.fn_eRun(sql::UPSERT_CLIENT, {client.sAddress, port, reportedAddress, now});
        for (const ProgramChange& change : changes) {
            // The check sits at the top of the loop, so a failure in the previous change stops all
            // later ones. A failure in the last change is caught before MISSING_TORRENTS instead.
            if (result != DbResult::OK)
                return result;
            // RESTART carries no record, so it is handled before cRecord is read.
            if (change.nCode == CHANGE_RESTART) {
                result = session.fn_eRun(sql::CLEAR_CLIENT_PROGRAMS, {client.sAddress, port});
                continue;
            }
            const std::string hex = fn_sHashToHex(change.cRecord.aId);
            const int64_t kind = change.cRecord.nKind;
            if (change.nCode == CHANGE_REMOVED) {
                result =
                    session.fn_eRun(sql::REMOVE_CLIENT_PROGRAM, {client.sAddress, port, hex, kind});
                continue;
            }
            // ADDED gives 0. Every other code that reaches here, that is any code other than
            // RESTART and REMOVED, gives 1.
            const int64_t marked = change.nCode == CHANGE_ADDED ? 0 : 1;
            result = session.fn_eRun(sql::ADD_CLIENT_PROGRAM,
                                     {client.sAddress, port, hex, kind, marked});
            // The catalogue row for the program is upserted only after the client's link to it
            // succeeded.
            if (result == DbResult::OK)
                result =
                    session.fn_eRun(sql::UPSERT_PROGRAM,
                                    {hex, kind, std::string(fn_sProgramName(change.cRecord)), now});
        }
        std::vector<DbRow> rows;
        // The missing-id query runs only if every earlier statement succeeded. Otherwise `rows`
        // stays empty and `missing` stays cleared.
        if (result == DbResult::OK)
            result =
                session.fn_eRun(sql::MISSING_TORRENTS,
                                {client.sAddress, port, static_cast<int64_t>(maxMissing)}, &rows);
        for (const DbRow& row : rows)
            missing.push_back(idOf(fn_sDbText(row, 0)));
        return result;
    });
}

DbResult CServerStore::fn_eStoreUsageRecords(const ClientKey& client,
                                             const std::vector<UsageRecord>& records, int64_t now) {
    const int64_t port = client.usPort;
    // All records go in one transaction at the same `now`. The first failing insert stops the rest
    // and is reported as FAILED, whatever the insert itself returned.
    return m_pDatabase->fn_eTransaction(DbAccess::WRITE, [&](CDbSession& session) {
        for (const UsageRecord& record : records) {
            if (session.fn_eRun(sql::INSERT_USAGE_RECORD, {client.sAddress, port, now, record.sKind,
                                                           record.sTime, record.sFields}) !=
                DbResult::OK)
                return DbResult::FAILED;
        }
        return DbResult::OK;
    });
}

DbResult CServerStore::fn_eStoreTorrent(const ProgramId& id, const std::string& name,
                                        const std::string& torrent, int64_t now) {
    return m_pDatabase->fn_eTransaction(DbAccess::WRITE, [&](CDbSession& session) {
        // The byte length is stored next to the blob. `now` is kept as the receipt time.
        return session.fn_eRun(
            sql::INSERT_TORRENT,
            {idText(id), name, static_cast<int64_t>(torrent.size()), DbBytes{torrent}, now});
    });
}

DbResult CServerStore::fn_eLoadTorrent(const ProgramId& id, std::optional<std::string>& torrent) {
    // Reset first, so the optional is empty on failure as well as when no row matched.
    torrent.reset();
    std::vector<DbRow> rows;
    const DbResult result = m_pDatabase->fn_eTransaction(DbAccess::READ, [&](CDbSession& session) {
        return session.fn_eRun(sql::LOAD_TORRENT, {idText(id)}, &rows);
    });
    // Only the first row is used if several match.
    if (result == DbResult::OK && !rows.empty())
        torrent = fn_sDbBytes(rows.front(), 0);
    return result;
}

DbResult CServerStore::fn_eLoadCatalog(int64_t presentSince, std::vector<CatalogEntry>& catalog) {
    std::vector<DbRow> rows;
    const DbResult result = m_pDatabase->fn_eTransaction(DbAccess::READ, [&](CDbSession& session) {
        // DEFAULT_CATEGORY is passed as a parameter, so the statement can fall back to it for
        // uncategorised programs.
        return session.fn_eRun(sql::LOAD_CATALOG, {presentSince, std::string(DEFAULT_CATEGORY)},
                               &rows);
    });
    // The conversion runs whatever the result, so the output holds exactly the rows the
    // transaction produced, none on a failure before any rows.
    catalog.clear();
    for (const DbRow& row : rows)
        catalog.push_back(catalogEntry(row));
    return result;
}

DbResult CServerStore::fn_eListPrograms(int64_t presentSince,
                                        std::vector<ProgramListing>& programs) {
    std::vector<DbRow> rows;
    const DbResult result = m_pDatabase->fn_eTransaction(DbAccess::READ, [&](CDbSession& session) {
        return session.fn_eRun(sql::LIST_PROGRAMS, {presentSince, std::string(DEFAULT_CATEGORY)},
                               &rows);
    });
    programs.clear();
    for (const DbRow& row : rows)
        programs.push_back({catalogEntry(row), fn_nDbInt(row, 5) != 0});
    return result;
}

DbResult CServerStore::fn_eSetCategory(const ProgramId& id, const std::string& category) {
    return m_pDatabase->fn_eTransaction(DbAccess::WRITE, [&](CDbSession& session) {
        return session.fn_eRun(sql::SET_CATEGORY, {idText(id), category});
    });
}

DbResult CServerStore::fn_eSetSetting(const std::string& key, const std::string& value) {
    return m_pDatabase->fn_eTransaction(DbAccess::WRITE, [&](CDbSession& session) {
        return session.fn_eRun(sql::SET_SETTING, {key, value});
    });
}

DbResult CServerStore::fn_eLoadSettings(std::map<std::string, std::string>& settings) {
    std::vector<DbRow> rows;
    const DbResult result = m_pDatabase->fn_eTransaction(DbAccess::READ, [&](CDbSession& session) {
        return session.fn_eRun(sql::LOAD_SETTINGS, {}, &rows);
    });
    settings.clear();
    for (const DbRow& row : rows)
        settings[fn_sDbText(row, 0)] = fn_sDbText(row, 1);
    return result;
}

DbResult CServerStore::fn_eStoreSpeedReport(const SpeedReport& report, int64_t now) {
    return m_pDatabase->fn_eTransaction(DbAccess::WRITE, [&](CDbSession& session) {
        return session.fn_eRun(sql::INSERT_SPEED_REPORT,
                               {std::string(directionText(report.eDirection)), report.sTask,
                                report.nSpeed, report.sAddress, now});
    });
}

DbResult CServerStore::fn_eReadSpeedReports(std::vector<SpeedReport>& reports) {
    std::vector<DbRow> rows;
    const DbResult result = m_pDatabase->fn_eTransaction(DbAccess::READ, [&](CDbSession& session) {
        return session.fn_eRun(sql::READ_SPEED_REPORTS, {}, &rows);
    });
    reports.clear();
    for (const DbRow& row : rows) {
        // Only the exact text "upload" maps to UPLOAD. Anything else, including an unexpected
        // word, reads as DOWNLOAD.
        reports.push_back(
            {fn_sDbText(row, 0) == "upload" ? SpeedDirection::UPLOAD : SpeedDirection::DOWNLOAD,
             fn_sDbText(row, 1), fn_nDbInt(row, 2), fn_sDbText(row, 3)});
    }
    return result;
}

DbResult CServerStore::fn_eReadUsageRecords(int64_t afterSeq, size_t limit,
                                            std::vector<StoredUsageRecord>& records) {
    std::vector<DbRow> rows;
    const DbResult result = m_pDatabase->fn_eTransaction(DbAccess::READ, [&](CDbSession& session) {
        return session.fn_eRun(sql::READ_USAGE_RECORDS, {afterSeq, static_cast<int64_t>(limit)},
                               &rows);
    });
    records.clear();
    for (const DbRow& row : rows) {
        StoredUsageRecord record;
        record.nSeq = fn_nDbInt(row, 0);
        // The port column is narrowed to 16 bits, matching the ClientKey it was written from.
        record.cClient = {fn_sDbText(row, 1), static_cast<uint16_t>(fn_nDbInt(row, 2))};
        record.nReceivedAt = fn_nDbInt(row, 3);
        record.cRecord = {fn_sDbText(row, 4), fn_sDbText(row, 5), fn_sDbText(row, 6)};
        records.push_back(std::move(record));
    }
    return result;
}

DbResult CServerStore::fn_eCountUsageRecords(int64_t& count) {
    std::vector<DbRow> rows;
    const DbResult result = m_pDatabase->fn_eTransaction(DbAccess::READ, [&](CDbSession& session) {
        return session.fn_eRun(sql::COUNT_USAGE_RECORDS, {}, &rows);
    });
    // With no row, including after a failed read, the count is 0. Callers must check the result to
    // tell the two apart.
    count = rows.empty() ? 0 : fn_nDbInt(rows.front(), 0);
    return result;
}
