/*
 * Keeps the record of found media paths as a text file: a header of root lines with their counts,
 * a "###" line and the marker lines, then one path per line. Each public method takes m_mxRecord,
 * opens the files it needs, does its work and closes them. Appends and count updates write in
 * place. Removals and merges build the temporary file and put it in place of the record by rename.
 * A folder search runs fn_eBeginFolderUpdate, appends into the aux file and ends with
 * fn_eFinishFolderUpdate. While the markers are set, readers skip the marked region and read the
 * aux lines instead for folders inside the searched one.
 */
#include "CMediaRecord.h"

#include "CFileHolder.h"
#include "CRecordLineReader.h"
#include "WholeFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
// Block size for copyRange. The buffer lives on the stack, so each copy uses 64 KiB of stack.
constexpr size_t COPY_BLOCK_BYTES = 64 * 1024;
// Marks "until end of file" in copyRange. It is also the starting value of the remaining byte
// count, which is then never decremented.
constexpr uint64_t TO_END = UINT64_MAX;

enum class Walk { Continue, Stop };
using LineVisitor = std::function<Walk(const RecordLine& line)>;

// The holder is not open when fopen fails, so every caller checks fn_bIsOpen before use.
CFileHolder openFile(const std::string& path, const char* mode) {
    return CFileHolder(std::fopen(path.c_str(), mode));
}

// Hands the lines of `reader` to `visit` until the end or a Stop, passing over
// overlong lines; `skip` may move the reader on before each line. False when reading
// failed.
bool walkLines(CRecordLineReader& reader, const LineVisitor& visit,
               const std::function<bool(CRecordLineReader&)>& skip) {
    RecordLine line;
    for (;;) {
        // A false from `skip` ends the walk as a read failure.
        if (!skip(reader))
            return false;
        switch (reader.fn_eNext(line)) {
        case LineRead::End:
            return true;
        case LineRead::Failed:
            return false;
        // Overlong lines are not failures. They are passed over and never reach `visit`.
        case LineRead::Overlong:
            continue;
        case LineRead::Line:
            if (visit(line) == Walk::Stop)
                return true;
        }
    }
}

// The file lines after the header, jumping over the region a folder search replaces.
bool walkBody(std::FILE* file, const RecordHeader& header, const LineVisitor& visit) {
    CRecordLineReader reader(file, header.nBodyAt);
    // Before each line, a reader inside [nUpdateStart, nUpdateEnd) jumps to nUpdateEnd while
    // markers are set. For example, with markers 500 and 800, a reader at offset 500 continues at
    // 800, so the searched folder's old lines stay hidden.
    return walkLines(reader, visit, [&](CRecordLineReader& at) {
        const bool inRegion = header.fn_bUpdating() && at.fn_nOffset() >= header.nUpdateStart &&
                              at.fn_nOffset() < header.nUpdateEnd;
        return !inRegion || at.fn_bSkipTo(header.nUpdateEnd);
    });
}

// The lines of the aux file after its first line.
bool walkAux(std::FILE* aux, const LineVisitor& visit) {
    CRecordLineReader reader(aux, 0);
    RecordLine first;
    // An aux file whose first line is not read as a line yields nothing and still counts as read.
    if (reader.fn_eNext(first) != LineRead::Line)
        return true;
    return walkLines(reader, visit, [](CRecordLineReader&) { return true; });
}

// The aux file's first line: the folder a running search fills.
bool readAuxFolder(std::FILE* aux, std::string& folder) {
    CRecordLineReader reader(aux, 0);
    RecordLine line;
    if (reader.fn_eNext(line) != LineRead::Line)
        return false;
    folder = line.sText;
    // Rewinds the stream so later copies and walks start from the aux file's beginning.
    return std::fseek(aux, 0, SEEK_SET) == 0;
}

// Overwrites bytes at `offset` in a stream opened for update. Nothing after them moves, so the new
// text takes exactly the bytes it covers.
bool writeAt(std::FILE* file, uint64_t offset, const std::string& text) {
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// Copies bytes [from, to) of `in` (to the end with TO_END) to `out`.
bool copyRange(std::FILE* in, uint64_t from, uint64_t to, std::FILE* out) {
    if (std::fseek(in, static_cast<long>(from), SEEK_SET) != 0)
        return false;
    char block[COPY_BLOCK_BYTES];
    // For example, from 100 to 300 leaves 200 bytes, which is one read of 200.
    uint64_t left = to == TO_END ? TO_END : to - from;
    while (left > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, sizeof block));
        const size_t got = std::fread(block, 1, want, in);
        if (got > 0 && std::fwrite(block, 1, got, out) != got)
            return false;
        // A short read inside a bounded range is a failure. With TO_END it means end of file,
        // which is success unless the stream reports an error.
        if (got < want)
            return to == TO_END && !std::ferror(in);
        // TO_END is never decremented, so an open-ended copy ends only on a short read.
        if (left != TO_END)
            left -= got;
    }
    return true;
}

// The header with the root `changed` lowered by `lower` and the given markers.
std::string headerText(const RecordHeader& header, const RootLine* changed, uint64_t lower,
                       uint64_t start, uint64_t end) {
    std::string text;
    for (const RootLine& root : header.vRoots) {
        // `changed` is compared by address, so it must point into header.vRoots; null changes no
        // root. The count is clamped at 0: a count of 5 lowered by 7 gives 0.
        const uint64_t count =
            &root == changed ? (root.nCount > lower ? root.nCount - lower : 0) : root.nCount;
        text += fn_sRootLine(root.sRoot, count);
    }
    return text + "###\n" + fn_sMarkerLines(start, end);
}

// Lowers only ASCII letters; other bytes, including UTF-8 sequences, stay as they are.
std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool pathExists(const std::string& path) {
    struct stat info {};
    // Any stat failure, not only a missing path, counts as absent.
    return ::stat(path.c_str(), &info) == 0;
}

// Puts the finished temporary copy in place of the record.
bool replaceRecord(CFileHolder& tmp, const std::string& tmpPath, const std::string& record) {
    // The holder is closed before the rename so that buffered bytes reach the file. On any failure
    // the temporary file is deleted and the old record stays.
    if (!tmp.fn_bClose() || std::rename(tmpPath.c_str(), record.c_str()) != 0) {
        std::remove(tmpPath.c_str());
        return false;
    }
    return true;
}
} // namespace

// `folder` is joined to the names as is, so it must end with '/'.
CMediaRecord::CMediaRecord(const std::string& folder)
    : m_sRecord(folder + MEDIA_RECORD_NAME), m_sAux(folder + MEDIA_AUX_NAME),
      m_sTmp(folder + MEDIA_TMP_NAME) {}

RecordStatus CMediaRecord::fn_eStart() {
    std::lock_guard lock(m_mxRecord);
    {
        // The read handle lives in this block, so it is closed before the record is rewritten
        // below.
        CFileHolder record = openFile(m_sRecord, "rb");
        RecordHeader header;
        // A record left by an interrupted folder search, or one not as written, is
        // only a cache of what searches found: it starts again empty.
        if (record.fn_bIsOpen() &&
            fn_eReadRecordHeader(record.fn_pGet(), header) == HeaderRead::Ok &&
            !header.fn_bUpdating())
            return RecordStatus::Ok;
    }
    // An unreadable, malformed or marked record is replaced by one with no roots.
    return fn_bWriteFileAtomically(m_sRecord, fn_sFreshRecord({})) ? RecordStatus::Ok
                                                                   : RecordStatus::Unopened;
}

RecordStatus CMediaRecord::fn_eRewrite(const std::vector<std::string>& roots) {
    std::lock_guard lock(m_mxRecord);
    return fn_bWriteFileAtomically(m_sRecord, fn_sFreshRecord(roots)) ? RecordStatus::Ok
                                                                      : RecordStatus::Unopened;
}

RecordStatus CMediaRecord::fn_eAppend(const std::vector<std::string>& batch, FlushTarget target,
                                      bool& wasEmpty) {
    // Cleared first, so every early return reports false.
    wasEmpty = false;
    if (batch.empty())
        return RecordStatus::Ok;
    // Only the first path is checked, and its root is taken for the whole batch.
    if (batch.front().empty() || batch.front().front() != '/')
        return RecordStatus::BadName;
    std::lock_guard lock(m_mxRecord);
    CFileHolder record = openFile(m_sRecord, "r+b");
    if (!record.fn_bIsOpen())
        return RecordStatus::Unopened;
    RecordHeader header;
    if (fn_eReadRecordHeader(record.fn_pGet(), header) != HeaderRead::Ok)
        return RecordStatus::Malformed;
    const RootLine* root = header.fn_pRootOf(batch.front());
    if (!root)
        return RecordStatus::Ok;
    std::string lines;
    for (const std::string& path : batch)
        lines += path + "\n";
    // Aux appends leave the record body untouched; only the root's count is raised below.
    if (target == FlushTarget::Aux) {
        CFileHolder aux = openFile(m_sAux, "ab");
        if (!aux.fn_bIsOpen())
            return RecordStatus::AuxUnopened;
        if (std::fwrite(lines.data(), 1, lines.size(), aux.fn_pGet()) != lines.size() ||
            !aux.fn_bClose())
            return RecordStatus::AuxUnopened;
    } else {
        if (std::fseek(record.fn_pGet(), 0, SEEK_END) != 0)
            return RecordStatus::Unopened;
        const long size = std::ftell(record.fn_pGet());
        // A record that would pass MAX_RECORD_BYTES is refused, and the refusal is reported as
        // Unopened.
        if (size < 0 || static_cast<uint64_t>(size) + lines.size() > MAX_RECORD_BYTES)
            return RecordStatus::Unopened;
        if (std::fwrite(lines.data(), 1, lines.size(), record.fn_pGet()) != lines.size())
            return RecordStatus::Unopened;
    }
    // Taken from the count before the raise. During a folder update the count holds at least 1, so
    // aux appends report false.
    wasEmpty = root->nCount == 0;
    // For example, a count of 3 and a batch of 2 writes 5.
    if (!writeAt(record.fn_pGet(), root->nCountAt, fn_sCountText(root->nCount + batch.size())) ||
        !record.fn_bClose())
        return RecordStatus::Unopened;
    return RecordStatus::Ok;
}

RecordStatus CMediaRecord::fn_eBeginFolderUpdate(const std::string& folder) {
    std::lock_guard lock(m_mxRecord);
    {
        // "wb" truncates any earlier aux file, which starts again with just the folder line.
        CFileHolder aux = openFile(m_sAux, "wb");
        const std::string first = folder + "\n";
        if (!aux.fn_bIsOpen() ||
            std::fwrite(first.data(), 1, first.size(), aux.fn_pGet()) != first.size() ||
            !aux.fn_bClose())
            return RecordStatus::AuxUnopened;
    }
    CFileHolder record = openFile(m_sRecord, "r+b");
    if (!record.fn_bIsOpen())
        return RecordStatus::Unopened;
    RecordHeader header;
    // A second update cannot begin while markers are still set.
    if (fn_eReadRecordHeader(record.fn_pGet(), header) != HeaderRead::Ok || header.fn_bUpdating())
        return RecordStatus::Malformed;
    const RootLine* root = header.fn_pRootOf(folder);
    if (!root)
        return RecordStatus::NoRoot;
    uint64_t start = 0, end = 0, lines = 0;
    const bool read = walkBody(record.fn_pGet(), header, [&](const RecordLine& line) {
        if (!fn_bStartsWith(line.sText, folder))
            return lines > 0 ? Walk::Stop : Walk::Continue;
        if (lines++ == 0)
            start = line.nAt;
        end = line.nEnd;
        return Walk::Continue;
    });
    if (!read || std::fseek(record.fn_pGet(), 0, SEEK_END) != 0)
        return RecordStatus::Unopened;
    if (lines == 0) // nothing recorded yet: the results go to the end
        start = end = static_cast<uint64_t>(std::ftell(record.fn_pGet()));
    if (end > MAX_RECORD_BYTES)
        return RecordStatus::Malformed;
    // The hidden lines leave the count, and 1 is added. For example, count 10 with 4 lines under
    // the folder writes 7. fn_eFinishFolderUpdate takes the 1 off again.
    const uint64_t count = root->nCount > lines ? root->nCount - lines : 0;
    // The markers are overwritten in place at nStartMarkerAt.
    if (!writeAt(record.fn_pGet(), root->nCountAt, fn_sCountText(count + 1)) ||
        !writeAt(record.fn_pGet(), header.nStartMarkerAt, fn_sMarkerLines(start, end)) ||
        !record.fn_bClose())
        return RecordStatus::Unopened;
    return RecordStatus::Ok;
}

RecordStatus CMediaRecord::fn_eFinishFolderUpdate() {
    std::lock_guard lock(m_mxRecord);
    CFileHolder record = openFile(m_sRecord, "rb");
    if (!record.fn_bIsOpen())
        return RecordStatus::Unopened;
    RecordHeader header;
    // Finishing needs the markers set by fn_eBeginFolderUpdate.
    if (fn_eReadRecordHeader(record.fn_pGet(), header) != HeaderRead::Ok || !header.fn_bUpdating())
        return RecordStatus::Malformed;
    CFileHolder aux = openFile(m_sAux, "rb");
    std::string folder;
    if (!aux.fn_bIsOpen() || !readAuxFolder(aux.fn_pGet(), folder))
        return RecordStatus::AuxUnopened;
    // Skips the folder line and its line feed. For "/m/a/" the aux lines start at byte 6.
    const size_t auxBody = folder.size() + 1;
    CFileHolder tmp = openFile(m_sTmp, "wb");
    if (!tmp.fn_bIsOpen())
        return RecordStatus::TmpFailed;
    // Lowers the searched root by the 1 added at the start and writes both markers as 0. If no
    // root holds the folder, no count changes.
    const std::string head = headerText(header, header.fn_pRootOf(folder), 1, 0, 0);
    // The new body is the record up to the region, then the aux lines, then the record after the
    // region. An empty first range copies nothing and succeeds.
    const bool copied =
        std::fwrite(head.data(), 1, head.size(), tmp.fn_pGet()) == head.size() &&
        copyRange(record.fn_pGet(), header.nBodyAt, header.nUpdateStart, tmp.fn_pGet()) &&
        copyRange(aux.fn_pGet(), auxBody, TO_END, tmp.fn_pGet()) &&
        copyRange(record.fn_pGet(), header.nUpdateEnd, TO_END, tmp.fn_pGet());
    if (!copied) {
        // Closes the temporary file before deleting it.
        tmp.fn_vReset();
        std::remove(m_sTmp.c_str());
        return RecordStatus::TmpFailed;
    }
    // If the rename fails, the aux file and the markers stay, and fn_eStart will recreate the
    // record empty.
    if (!replaceRecord(tmp, m_sTmp, m_sRecord))
        return RecordStatus::TmpFailed;
    aux.fn_vReset();
    std::remove(m_sAux.c_str());
    return RecordStatus::Ok;
}

RemoveResult CMediaRecord::RemoveMissing(const std::string& path, std::string& errorText) {
    // An existing path returns without the lock and without reading the record.
    if (pathExists(path))
        return RemoveResult::Exists;
    std::lock_guard lock(m_mxRecord);
    return fn_eRemoveLocked(path, errorText);
}

// The caller must hold m_mxRecord.
RemoveResult CMediaRecord::fn_eRemoveLocked(const std::string& path, std::string& errorText) {
    CFileHolder record = openFile(m_sRecord, "rb");
    if (!record.fn_bIsOpen()) {
        errorText = "无法打开记录文件";
        return RemoveResult::RecordFailed;
    }
    RecordHeader header;
    if (fn_eReadRecordHeader(record.fn_pGet(), header) != HeaderRead::Ok) {
        errorText = "记录文件格式错误";
        return RemoveResult::RecordFailed;
    }
    const RootLine* root = header.fn_pRootOf(path);
    // A path under no root, or an empty one, has nothing to remove.
    if (!root || path.empty())
        return RemoveResult::Removed; // nothing of it is recorded
    // A trailing '/' selects every line under the folder; otherwise only the exact path matches.
    const bool folder = path.back() == '/';
    uint64_t start = 0, end = 0, lines = 0;
    const bool read = walkBody(record.fn_pGet(), header, [&](const RecordLine& line) {
        const bool match = folder ? fn_bStartsWith(line.sText, path) : line.sText == path;
        // A run ends at a gap as well as at a mismatch. If a match ends at 220 and the next starts
        // at 240 after an overlong line, only 200–220 is removed.
        if (!match || (lines > 0 && line.nAt != end))
            return lines > 0 ? Walk::Stop : Walk::Continue;
        if (lines++ == 0)
            start = line.nAt;
        end = line.nEnd;
        return Walk::Continue;
    });
    if (!read) {
        errorText = "无法打开记录文件";
        return RemoveResult::RecordFailed;
    }
    if (lines == 0)
        return RemoveResult::Removed;
    uint64_t markStart = header.nUpdateStart, markEnd = header.nUpdateEnd;
    // Markers after the removed bytes move down by their length. Removing 50 bytes before a region
    // at 500–800 gives 450–750.
    if (header.fn_bUpdating() && markStart >= end) {
        markStart -= end - start;
        markEnd -= end - start;
    }
    // The root's count drops by the number of removed lines.
    const std::string head = headerText(header, root, lines, markStart, markEnd);
    CFileHolder tmp = openFile(m_sTmp, "wb");
    const bool copied = tmp.fn_bIsOpen() &&
                        std::fwrite(head.data(), 1, head.size(), tmp.fn_pGet()) == head.size() &&
                        copyRange(record.fn_pGet(), header.nBodyAt, start, tmp.fn_pGet()) &&
                        copyRange(record.fn_pGet(), end, TO_END, tmp.fn_pGet());
    if (!copied || !replaceRecord(tmp, m_sTmp, m_sRecord)) {
        std::remove(m_sTmp.c_str());
        errorText = "无法打开记录文件";
        return RemoveResult::RecordFailed;
    }
    return RemoveResult::Removed;
}

NextFileResult CMediaRecord::FindNextLocalFile(const std::string& current, NextFileMode mode,
                                               std::string& next) {
    // Values outside the two modes, as from a cast integer, are refused.
    if (mode != NextFileMode::InOrder && mode != NextFileMode::Random)
        return NextFileResult::BadMode;
    const std::string lowered = lowerCase(current);
    const size_t slash = lowered.rfind('/');
    // `current` must contain a '/' followed by a file name.
    if (slash == std::string::npos || slash + 1 == lowered.size())
        return NextFileResult::BadMode;
    const std::string folder = lowered.substr(0, slash + 1);

    std::vector<std::string> before, after;
    bool found = false;
    // Keeps only direct children of the folder and compares them case-insensitively. The files
    // before `current` go to `before`, those after it to `after`, and `current` itself to neither.
    const LineVisitor collect = [&](const RecordLine& line) {
        const std::string text = lowerCase(line.sText);
        if (!fn_bStartsWith(text, folder) || text.size() == folder.size() ||
            text.find('/', folder.size()) != std::string::npos)
            return Walk::Continue;
        if (text == lowered)
            found = true;
        else
            (found ? after : before).push_back(line.sText);
        return Walk::Continue;
    };
    {
        std::lock_guard lock(m_mxRecord);
        CFileHolder record = openFile(m_sRecord, "rb");
        RecordHeader header;
        if (!record.fn_bIsOpen() ||
            fn_eReadRecordHeader(record.fn_pGet(), header) != HeaderRead::Ok)
            return NextFileResult::RecordUnreadable;
        CFileHolder aux;
        std::string auxFolder;
        // The aux file is read only when the running search's folder contains `current`'s folder;
        // otherwise the body is read with the region skipped.
        if (header.fn_bUpdating()) {
            aux = openFile(m_sAux, "rb");
            if (!aux.fn_bIsOpen() || !readAuxFolder(aux.fn_pGet(), auxFolder) ||
                !fn_bStartsWith(folder, lowerCase(auxFolder)))
                aux.fn_vReset();
        }
        const bool read = aux.fn_bIsOpen() ? walkAux(aux.fn_pGet(), collect)
                                           : walkBody(record.fn_pGet(), header, collect);
        if (!read)
            return NextFileResult::RecordUnreadable;
    }
    if (!found || before.size() + after.size() == 0)
        return NextFileResult::NothingToPlay;
    // After-then-before gives the wrap-around order. In folder "/m/" with a, b (current) and c,
    // the candidates are c, then a.
    std::vector<std::string> candidates = std::move(after);
    candidates.insert(candidates.end(), before.begin(), before.end());
    size_t first = 0;
    if (mode == NextFileMode::Random) {
        // m_cRandom is shared, so it is used under the lock.
        std::lock_guard lock(m_mxRecord);
        first = m_cRandom() % candidates.size();
    }
    // The lock is released by now. This matters because RemoveMissing takes the same mutex, which
    // is not recursive.
    for (size_t i = 0; i < candidates.size(); ++i) {
        const std::string& candidate = candidates[(first + i) % candidates.size()];
        std::string ignored;
        // A missing candidate is removed from the record and the next is tried. A RecordFailed
        // result also moves on.
        if (RemoveMissing(candidate, ignored) == RemoveResult::Exists) {
            next = candidate;
            return NextFileResult::Found;
        }
    }
    return NextFileResult::NothingToPlay;
}

ChildList CMediaRecord::fn_eListChildren(const std::string& itemPath,
                                         std::vector<TreeChild>& children) {
    children.clear();
    std::lock_guard lock(m_mxRecord);
    CFileHolder record = openFile(m_sRecord, "rb");
    if (!record.fn_bIsOpen())
        return ChildList::RecordUnopened;
    RecordHeader header;
    if (fn_eReadRecordHeader(record.fn_pGet(), header) != HeaderRead::Ok)
        return ChildList::RecordMalformed;
    CFileHolder aux;
    std::string auxFolder;
    bool readAux = false;
    if (header.fn_bUpdating()) {
        aux = openFile(m_sAux, "rb");
        if (!aux.fn_bIsOpen() || !readAuxFolder(aux.fn_pGet(), auxFolder))
            return ChildList::AuxUnopened;
        // The aux file is read only for items inside the searched folder.
        readAux = fn_bStartsWith(itemPath, auxFolder);
    }
    bool matched = false;
    // Stops after the matching run ends. Duplicates are dropped only when they are adjacent, so
    // lines under one name must be consecutive.
    const LineVisitor collect = [&](const RecordLine& line) {
        if (!fn_bStartsWith(line.sText, itemPath))
            return matched ? Walk::Stop : Walk::Continue;
        matched = true;
        const std::string_view rest = std::string_view(line.sText).substr(itemPath.size());
        const size_t slash = rest.find('/');
        // The first component after `itemPath` becomes the child, a folder when a '/' follows.
        // With "/m/", the line "/m/a/x.mp3" gives folder "a" and "/m/b.mp3" gives file "b".
        TreeChild child{std::string(rest.substr(0, slash)), slash != std::string_view::npos};
        if (!child.sName.empty() && (children.empty() || children.back().sName != child.sName ||
                                     children.back().bFolder != child.bFolder))
            children.push_back(std::move(child));
        return Walk::Continue;
    };
    const bool read =
        readAux ? walkAux(aux.fn_pGet(), collect) : walkBody(record.fn_pGet(), header, collect);
    if (!read)
        return ChildList::RecordUnopened;
    // The folder a running search fills stays visible under its parent.
    if (!readAux && header.fn_bUpdating() && fn_bStartsWith(auxFolder, itemPath)) {
        const std::string_view rest = std::string_view(auxFolder).substr(itemPath.size());
        const std::string name(rest.substr(0, rest.find('/')));
        const bool listed = std::any_of(children.begin(), children.end(), [&](const TreeChild& c) {
            return c.bFolder && c.sName == name;
        });
        if (!name.empty() && !listed)
            children.push_back(TreeChild{name, true});
    }
    if (!children.empty())
        return ChildList::Ok;
    // SearchingNoMatch is given only for the searched folder itself while it is read from the aux
    // file.
    return readAux && itemPath == auxFolder ? ChildList::SearchingNoMatch : ChildList::NoMatch;
}

RecordStatus CMediaRecord::fn_eReadRoots(std::vector<std::string>& roots) {
    roots.clear();
    std::lock_guard lock(m_mxRecord);
    CFileHolder record = openFile(m_sRecord, "rb");
    if (!record.fn_bIsOpen())
        return RecordStatus::Unopened;
    RecordHeader header;
    if (fn_eReadRecordHeader(record.fn_pGet(), header) != HeaderRead::Ok)
        return RecordStatus::Malformed;
    for (const RootLine& root : header.vRoots)
        roots.push_back(root.sRoot);
    return RecordStatus::Ok;
}
