// The recursive scan of a folder for media files. Symbolic links to folders are never
// followed (so no loop can form), fenced mount points are never entered, names that a
// record line cannot hold (a line feed, too long) are left out, and a stop request
// ends the scan at the next entry.
#pragma once

#include "CFoundBatch.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

struct SearchProgress {
    std::atomic<uint64_t> nFolders{0};
    std::atomic<uint64_t> nFiles{0};
};

enum class ScanEnd { Done, Stopped, FlushFailed };

class CMediaScanner {
public:
    // Everything given must outlive the scanner.
    CMediaScanner(const std::vector<std::string>& extensions,
                  const std::unordered_set<std::string>& fences, const std::atomic<bool>& stop,
                  SearchProgress& progress);

    // Scans `folder` (ending with '/') and its subfolders; found paths go to `batch`.
    [[nodiscard]] ScanEnd fn_eScan(const std::string& folder, CFoundBatch& batch);

private:
    [[nodiscard]] bool fn_bWanted(const std::string& name) const;

    const std::vector<std::string>& m_vExtensions;
    const std::unordered_set<std::string>& m_sFences;
    const std::atomic<bool>& m_bStop;
    SearchProgress& m_rProgress;
};
