/*
 * Walks a folder tree for files with wanted extensions. For each folder it reads all entries,
 * keeps files with wanted extensions and real folders, sorts them by name and only then visits
 * them. Files go to the batch; subfolders are scanned recursively unless fenced. SearchProgress
 * counts the folders opened and the files found. The first result other than Done ends the whole
 * walk.
 */
#include "CMediaScanner.h"

#include "MediaExtensions.h"
#include "MediaRecordText.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace {
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHolder = std::unique_ptr<DIR, DirCloser>;

enum class EntryKind { Folder, File, Other };

struct Entry {
    std::string sName;
    EntryKind eKind;
};

// Folders only when they are folders themselves; a link counts as the file it names.
EntryKind kindOf(const std::string& path, unsigned char type) {
    // d_type is used when the file system fills it; DT_UNKNOWN falls back to lstat, which does not
    // follow links.
    if (type == DT_DIR)
        return EntryKind::Folder;
    if (type == DT_REG)
        return EntryKind::File;
    struct stat info {};
    if (type == DT_UNKNOWN) {
        if (::lstat(path.c_str(), &info) != 0)
            return EntryKind::Other;
        if (S_ISDIR(info.st_mode))
            return EntryKind::Folder;
        if (S_ISREG(info.st_mode))
            return EntryKind::File;
        if (!S_ISLNK(info.st_mode))
            return EntryKind::Other;
    } else if (type != DT_LNK) {
        return EntryKind::Other;
    }
    // A link is followed with stat and counts only when it names a regular file, so a link to a
    // folder becomes Other.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? EntryKind::File
                                                                     : EntryKind::Other;
}
} // namespace

CMediaScanner::CMediaScanner(const std::vector<std::string>& extensions,
                             const std::unordered_set<std::string>& fences,
                             const std::atomic<bool>& stop, SearchProgress& progress)
    : m_vExtensions(extensions), m_sFences(fences), m_bStop(stop), m_rProgress(progress) {}

bool CMediaScanner::fn_bWanted(const std::string& name) const {
    const std::string extension = fn_sLowerExtension(name);
    // Compared with the lowered extension, so the list must hold lower-case entries; a name with
    // no extension is never wanted.
    return !extension.empty() &&
           std::find(m_vExtensions.begin(), m_vExtensions.end(), extension) != m_vExtensions.end();
}

ScanEnd CMediaScanner::fn_eScan(const std::string& folder, CFoundBatch& batch) {
    std::vector<Entry> entries;
    {
        // The directory is closed at the end of this block, before recursion, so open handles do
        // not grow with depth.
        DirHolder dir(::opendir(folder.c_str()));
        if (!dir)
            return ScanEnd::Done; // unreadable folders are passed over
        m_rProgress.nFolders.fetch_add(1, std::memory_order_relaxed);
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name = entry->d_name;
            // Names a record line could not hold are dropped: those with a line feed, or whose
            // path length plus one reaches MAX_RECORD_LINE.
            if (name == "." || name == ".." || name.find('\n') != std::string_view::npos ||
                folder.size() + name.size() + 1 >= MAX_RECORD_LINE)
                continue;
            const bool maybeFolder = entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN;
            // Plain files are filtered by name before any stat; folders, links and unknown types
            // go to kindOf first.
            if (!maybeFolder && entry->d_type != DT_LNK && !fn_bWanted(std::string(name)))
                continue;
            const std::string path = folder + std::string(name);
            const EntryKind kind = kindOf(path, entry->d_type);
            if (kind == EntryKind::Folder || (kind == EntryKind::File && fn_bWanted(path)))
                entries.push_back(Entry{std::string(name), kind});
        }
    }
    // A stable order: the same tree gives the same record.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.sName < b.sName; });
    for (Entry& entry : entries) {
        // A stop is seen before each entry, including inside subfolders.
        if (m_bStop.load(std::memory_order_relaxed))
            return ScanEnd::Stopped;
        if (entry.eKind == EntryKind::File) {
            m_rProgress.nFiles.fetch_add(1, std::memory_order_relaxed);
            if (!batch.fn_bAdd(folder + entry.sName))
                return ScanEnd::FlushFailed;
            continue;
        }
        const std::string sub = folder + entry.sName + "/";
        // Fences are matched against the subfolder path with its trailing '/'.
        if (m_sFences.count(sub) != 0)
            continue;
        if (const ScanEnd end = fn_eScan(sub, batch); end != ScanEnd::Done)
            return end;
    }
    return ScanEnd::Done;
}
