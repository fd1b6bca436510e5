/*
 * Storage-thread bodies of a contact's three jobs, each given the store and the current time. A
 * changes job goes straight to the store with PROG_REQUEST_IDS_MAX and the vector that receives
 * missing ids, and its result is returned. A report is parsed and stored only when it yields
 * records. A torrent is checked against its id before its name, cleaned to PROGRAM_NAME_MAX bytes,
 * is stored with it. Failures of the last two end in a status line, not a result.
 */
#include "ContactJobs.h"

#include "InfoHash.h"
#include "ServerLimits.h"
#include "ServerLog.h"
#include "ServerText.h"
#include "TorrentCheck.h"
#include "UsageReportParser.h"

DbResult fn_eRunChangesJob(CServerStore& store, const ChangesJob& job, int64_t now,
                           std::vector<ProgramId>& missing) {
    return store.fn_eApplyChanges(job.cClient, job.sReportedAddress, job.vChanges, now,
                                  PROG_REQUEST_IDS_MAX, missing);
}

void fn_vRunReportJob(CServerStore& store, const ReportJob& job, int64_t now) {
    const std::vector<UsageRecord> records = fn_vParseUsageReport(job.sText);
    // No records means nothing is stored and no status line is written.
    if (records.empty())
        return;
    if (store.fn_eStoreUsageRecords(job.cClient, records, now) != DbResult::OK)
        fn_vServerStatus("%zu usage records from %s:%u could not be stored", records.size(),
                         job.cClient.sAddress.c_str(), job.cClient.usPort);
}

void fn_vRunTorrentJob(CServerStore& store, const TorrentJob& job, int64_t now) {
    const std::string id = fn_sHashToHex(job.aId.data());
    std::string name;
    std::string reason;
    if (fn_eCheckTorrent(job.aId, job.sTorrent, name, reason) != TorrentCheck::VALID) {
        fn_vServerStatus("torrent from %s for %s refused: %s", job.cClient.sAddress.c_str(),
                         id.c_str(), reason.c_str());
        return;
    }
    if (store.fn_eStoreTorrent(job.aId, fn_sCleanText(name, PROGRAM_NAME_MAX), job.sTorrent, now) !=
        DbResult::OK) {
        fn_vServerStatus("torrent %s could not be stored", id.c_str());
        return;
    }
    fn_vServerStatus("torrent %s (%zu bytes) stored", id.c_str(), job.sTorrent.size());
}
