// Whole-disk and folder searches for local media files, one at a time on a worker
// thread, writing what they find into the media record. The worker never touches
// windows: it reports through CIntfSearchEvents, whose implementation hands the
// reports over to the user-interface thread.
#pragma once

#include "CMediaRecord.h"
#include "CMediaScanner.h"
#include "MountTable.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

enum class SearchKind { WholeDisk, Folder };
// The end codes of a search as the search window receives them.
enum class SearchEnd { Done = 0, Error = 1, Stopped = 2 };
enum class SearchStart { Started, StillRunning, ThreadFailed };

class CIntfSearchEvents {
public:
    virtual ~CIntfSearchEvents() = default;
    virtual void fn_vOnSearchStarted(SearchKind kind) = 0;
    // `text`: the notice to show ("全盘搜索完成", the error text, ...), or empty.
    virtual void fn_vOnSearchEnded(SearchKind kind, SearchEnd end, const std::string& text) = 0;
    // The root lines of the record changed: the tree reloads its roots.
    virtual void fn_vOnRootsChanged() = 0;
};

using MountSource = std::function<MountTable()>;

class CMediaSearch {
public:
    // `record` and `events` must outlive the search; `mounts` tells where a
    // whole-disk search looks (the system's mount table unless a test says otherwise).
    CMediaSearch(CMediaRecord& record, CIntfSearchEvents& events,
                 MountSource mounts = fn_cReadMountTable);
    // Stops a running search, waits for it and removes the aux and temporary files.
    ~CMediaSearch();
    CMediaSearch(const CMediaSearch&) = delete;
    CMediaSearch& operator=(const CMediaSearch&) = delete;

    [[nodiscard]] SearchStart fn_eSearchAll(std::vector<std::string> extensions);
    // `folder` ends with '/'.
    [[nodiscard]] SearchStart fn_eSearchFolder(const std::string& folder,
                                               std::vector<std::string> extensions);
    void fn_vStop() { m_bStop = true; }
    [[nodiscard]] bool fn_bRunning() const { return m_bRunning; }
    [[nodiscard]] const SearchProgress& fn_rProgress() const { return m_cProgress; }

private:
    [[nodiscard]] SearchStart fn_eStartWorker(SearchKind kind, std::vector<std::string> extensions,
                                              const std::string& folder);
    void fn_vSearchAll();
    void fn_vSearchFolder();
    void fn_vEnd(SearchKind kind, SearchEnd end, const std::string& text);

    CMediaRecord& m_rRecord;
    CIntfSearchEvents& m_rEvents;
    MountSource m_fnMounts;
    std::vector<std::string> m_vExtensions;
    std::string m_sFolder;
    SearchProgress m_cProgress;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bRunning{false};
    std::thread m_cWorker;
};
