// The storage side of a contact's jobs, run on the storage thread: the report is
// parsed into usage records, a torrent reply is checked before it is kept.
#pragma once

#include "CProgContact.h"
#include "CServerStore.h"

#include <vector>

[[nodiscard]] DbResult fn_eRunChangesJob(CServerStore& store, const ChangesJob& job, int64_t now,
                                         std::vector<ProgramId>& missing);
void fn_vRunReportJob(CServerStore& store, const ReportJob& job, int64_t now);
void fn_vRunTorrentJob(CServerStore& store, const TorrentJob& job, int64_t now);
