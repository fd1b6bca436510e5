/*
 * Runs one media search at a time on a worker thread and reports its start, root changes and end
 * through CIntfSearchEvents. A whole-disk search rewrites the record with the mount roots and
 * scans each root into it. A folder search first drops a folder that no longer exists. Otherwise
 * it marks the folder's region, scans into the aux file and merges the results. m_bRunning is set
 * before the thread starts and cleared in fn_vEnd.
 */
#include "CMediaSearch.h"

#include <cstdio>
#include <system_error>

namespace {
// The text of a failed flush of found paths.
std::string flushErrorText(RecordStatus status, const std::string& path) {
    switch (status) {
    case RecordStatus::BadName:
        return "文件名错误: " + path;
    case RecordStatus::Unopened:
        return "搜索时错误，无法打开记录文件";
    default:
        return "搜索时错误，记录文件格式错误";
    }
}

std::string mergeErrorText(RecordStatus status) {
    switch (status) {
    case RecordStatus::AuxUnopened:
        return "搜索时错误，无法打开辅助文件";
    case RecordStatus::Unopened:
        return "搜索时错误，无法打开记录文件";
    case RecordStatus::TmpFailed:
        return "搜索时错误，无法生成临时文件";
    default:
        return "搜索时错误，记录文件格式错误";
    }
}

// Writes batches to the record or the aux file and remembers the first failure.
struct BatchWriter {
    CMediaRecord& rRecord;
    CIntfSearchEvents& rEvents;
    FlushTarget eTarget;
    // Holds the text of the first failed flush, read by the search after a FlushFailed scan.
    std::string sError;

    bool operator()(const std::vector<std::string>& batch) {
        bool wasEmpty = false;
        const RecordStatus status = rRecord.fn_eAppend(batch, eTarget, wasEmpty);
        if (status != RecordStatus::Ok) {
            // The error names the batch's first path.
            sError = flushErrorText(status, batch.front());
            return false;
        }
        // A root that had no files before this batch now has some, so the root list is refreshed.
        if (wasEmpty)
            rEvents.fn_vOnRootsChanged();
        return true;
    }
};
} // namespace

CMediaSearch::CMediaSearch(CMediaRecord& record, CIntfSearchEvents& events, MountSource mounts)
    : m_rRecord(record), m_rEvents(events), m_fnMounts(std::move(mounts)) {}

CMediaSearch::~CMediaSearch() {
    // The stop is seen by the scanner at its next entry; the join then waits for the worker's end
    // before the leftover aux and temporary files are deleted.
    m_bStop = true;
    if (m_cWorker.joinable())
        m_cWorker.join();
    std::remove(m_rRecord.fn_sAuxPath().c_str());
    std::remove(m_rRecord.fn_sTmpPath().c_str());
}

SearchStart CMediaSearch::fn_eStartWorker(SearchKind kind, std::vector<std::string> extensions,
                                          const std::string& folder) {
    if (m_bRunning)
        return SearchStart::StillRunning;
    // A finished worker still has to be joined before its std::thread can be replaced.
    if (m_cWorker.joinable())
        m_cWorker.join();
    m_vExtensions = std::move(extensions);
    m_sFolder = folder;
    m_bStop = false;
    m_cProgress.nFolders = 0;
    m_cProgress.nFiles = 0;
    m_bRunning = true;
    try {
        m_cWorker = std::thread([this, kind] {
            if (kind == SearchKind::WholeDisk)
                fn_vSearchAll();
            else
                fn_vSearchFolder();
        });
    } catch (const std::system_error&) {
        // Cleared again when the thread cannot be created, so a later start is not refused.
        m_bRunning = false;
        return SearchStart::ThreadFailed;
    }
    return SearchStart::Started;
}

SearchStart CMediaSearch::fn_eSearchAll(std::vector<std::string> extensions) {
    return fn_eStartWorker(SearchKind::WholeDisk, std::move(extensions), {});
}

SearchStart CMediaSearch::fn_eSearchFolder(const std::string& folder,
                                           std::vector<std::string> extensions) {
    return fn_eStartWorker(SearchKind::Folder, std::move(extensions), folder);
}

void CMediaSearch::fn_vEnd(SearchKind kind, SearchEnd end, const std::string& text) {
    m_bRunning = false;
    m_rEvents.fn_vOnSearchEnded(kind, end, text);
}

void CMediaSearch::fn_vSearchAll() {
    constexpr SearchKind kind = SearchKind::WholeDisk;
    m_rEvents.fn_vOnSearchStarted(kind);
    const MountTable mounts = m_fnMounts();
    // Every earlier record is dropped before the scan.
    if (m_rRecord.fn_eRewrite(mounts.vRoots) != RecordStatus::Ok)
        return fn_vEnd(kind, SearchEnd::Error, "搜索时错误，无法打开记录文件");
    m_rEvents.fn_vOnRootsChanged();
    CMediaScanner scanner(m_vExtensions, mounts.sFences, m_bStop, m_cProgress);
    for (const std::string& root : mounts.vRoots) {
        BatchWriter writer{m_rRecord, m_rEvents, FlushTarget::Record, {}};
        // Batches are flushed through `writer` by reference, so its sError is readable here.
        CFoundBatch batch(std::ref(writer));
        const ScanEnd end = scanner.fn_eScan(root, batch);
        if (end == ScanEnd::FlushFailed || !batch.fn_bFinish())
            return fn_vEnd(kind, SearchEnd::Error, writer.sError);
        // A stop ends the loop, and the check below reports it.
        if (end == ScanEnd::Stopped)
            break;
    }
    if (m_bStop)
        return fn_vEnd(kind, SearchEnd::Stopped, "搜索被停止");
    fn_vEnd(kind, SearchEnd::Done, "全盘搜索完成");
}

void CMediaSearch::fn_vSearchFolder() {
    constexpr SearchKind kind = SearchKind::Folder;
    m_rEvents.fn_vOnSearchStarted(kind);
    std::string error;
    // A folder that no longer exists only has its lines removed, and the search ends Done with an
    // empty text.
    switch (m_rRecord.RemoveMissing(m_sFolder, error)) {
    case RemoveResult::Exists:
        break;
    case RemoveResult::Removed:
        return fn_vEnd(kind, SearchEnd::Done, {});
    case RemoveResult::RecordFailed:
        return fn_vEnd(kind, SearchEnd::Error, error);
    }
    switch (m_rRecord.fn_eBeginFolderUpdate(m_sFolder)) {
    case RecordStatus::Ok:
        break;
    case RecordStatus::AuxUnopened:
        return fn_vEnd(kind, SearchEnd::Error, "无法生成辅助文件，搜索时错误");
    default:
        return fn_vEnd(kind, SearchEnd::Error, "搜索时错误，记录文件错误");
    }
    m_rEvents.fn_vOnRootsChanged();
    const MountTable mounts = m_fnMounts();
    CMediaScanner scanner(m_vExtensions, mounts.sFences, m_bStop, m_cProgress);
    BatchWriter writer{m_rRecord, m_rEvents, FlushTarget::Aux, {}};
    CFoundBatch batch(std::ref(writer));
    // Found paths go to the aux file, so the record keeps the folder's old lines until the merge.
    const ScanEnd end = scanner.fn_eScan(m_sFolder, batch);
    if (end == ScanEnd::FlushFailed || !batch.fn_bFinish())
        return fn_vEnd(kind, SearchEnd::Error, writer.sError);
    // The merge also runs after a stop, so the paths found before it replace the folder's old
    // lines.
    if (const RecordStatus merged = m_rRecord.fn_eFinishFolderUpdate(); merged != RecordStatus::Ok)
        return fn_vEnd(kind, SearchEnd::Error, mergeErrorText(merged));
    if (m_bStop)
        return fn_vEnd(kind, SearchEnd::Stopped, "搜索被停止");
    fn_vEnd(kind, SearchEnd::Done, "目录搜索完成");
}
