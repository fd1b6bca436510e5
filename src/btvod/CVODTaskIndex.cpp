/*
 * Keeps the task index and the task state files in one media folder. Every method reads the index
 * whole, changes the record list in memory and writes it back whole through fn_bReplaceFile.
 * Saving a task first looks up or appends its record and only then writes the state file. Loading
 * checks the state file against the expected bitmap sizes and the info-hash, then reopens the task
 * files and restores the window and bitmaps.
 */
#include "CVODTaskIndex.h"

#include "CFdHolder.h"
#include "Diagnostics.h"
#include "Folders.h"
#include "VODTaskIndexRecords.h"
#include "VODTaskStateFile.h"
#include "WholeFile.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool fn_bReadable(const std::string& path) {
    // A file counts as present only when it can be read, so an unreadable state file is handled
    // like a missing one.
    return ::access(path.c_str(), R_OK) == 0;
}

bool fn_bSameHash(const uint8_t* a, const uint8_t* b) {
    return std::memcmp(a, b, 20) == 0;
}

std::string fn_sWithSlash(std::string folder) {
    // An empty folder stays empty, so names are then taken relative to the working folder.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}
} // namespace

bool CVODTaskIndex::fn_bReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string error;
    if (fn_bWriteFileAtomically(path, bytes, &error))
        return true;
    fn_vPrintDiag(DIAG_ENGINE, "CVODTaskIndex: %s\n", error.c_str());
    return false;
}

void CVODTaskIndex::fn_vInit(const std::string& mediaFolder) {
    m_sMediaFolder = fn_sWithSlash(mediaFolder);
    m_sIndexPath = m_sMediaFolder + INDEX_NAME;
    fn_bMakeParentFolders(m_sMediaFolder);
    // Opening with O_CREAT only makes sure the index exists; the descriptor is closed at once and
    // a failure is only printed.
    const CFdHolder index(::open(m_sIndexPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644));
    if (!index.fn_bIsOpen())
        fn_vPrintDiag(DIAG_ENGINE, "CVODTaskIndex: cannot open or create %s\n",
                      m_sIndexPath.c_str());
}

bool CVODTaskIndex::fn_bLookup(const uint8_t* infoHash, std::string& name) {
    std::vector<VODTaskIndexRecord> records;
    if (!fn_bReadIndexFile(m_sIndexPath, records))
        return false;
    std::vector<VODTaskIndexRecord> kept;
    bool found = false;
    // A later matching record overwrites the name, so when several records name readable state
    // files, the last one wins.
    for (VODTaskIndexRecord& record : records) {
        if (fn_bSameHash(record.aInfoHash, infoHash)) {
            // A record whose state file is gone is not copied to the kept list, which drops it
            // from the index.
            if (!fn_bReadable(m_sMediaFolder + record.sStateName))
                continue;
            name = record.sStateName;
            found = true;
        }
        kept.push_back(std::move(record));
    }
    // The index is rewritten only when a record was dropped, so a plain lookup writes nothing.
    if (kept.size() != records.size())
        fn_bReplaceFile(m_sIndexPath, fn_vEncodeIndexRecords(kept));
    return found;
}

bool CVODTaskIndex::fn_bAppend(const uint8_t* infoHash, const std::string& name) {
    std::vector<VODTaskIndexRecord> records;
    // An invalid name is refused before the index is read; an index that cannot be read is never
    // overwritten with a single record.
    if (!fn_bValidStateName(name) || !fn_bReadIndexFile(m_sIndexPath, records))
        return false;
    VODTaskIndexRecord record;
    std::memcpy(record.aInfoHash, infoHash, 20);
    record.sStateName = name;
    records.push_back(std::move(record));
    return fn_bReplaceFile(m_sIndexPath, fn_vEncodeIndexRecords(records));
}

void CVODTaskIndex::fn_vRemove(const uint8_t* infoHash) {
    std::vector<VODTaskIndexRecord> records;
    if (!fn_bReadIndexFile(m_sIndexPath, records))
        return;
    std::vector<VODTaskIndexRecord> kept;
    for (VODTaskIndexRecord& record : records) {
        // Every record for the hash loses its state file; the index is rewritten even when nothing
        // matched.
        if (fn_bSameHash(record.aInfoHash, infoHash))
            ::unlink((m_sMediaFolder + record.sStateName).c_str());
        else
            kept.push_back(std::move(record));
    }
    fn_bReplaceFile(m_sIndexPath, fn_vEncodeIndexRecords(kept));
}

std::string CVODTaskIndex::fn_sFreeStateName(const std::string& folder) const {
    std::string component = folder;
    while (!component.empty() && component.back() == '/')
        component.pop_back();
    // rfind gives npos for a name without '/', and npos + 1 is 0, so the whole string is kept; for
    // "/media/Film/" the component is "Film".
    component = component.substr(component.rfind('/') + 1);
    // Room for a number and ".task" within the index's name field.
    component.resize(std::min<size_t>(component.size(), VOD_INDEX_NAME_SIZE - 20));
    std::string name = component + ".task";
    // Counting starts at 2: if "Film.task" is taken, "Film2.task" is tried, then "Film3.task",
    // until a free valid name is found.
    for (unsigned n = 2; fn_bReadable(m_sMediaFolder + name) || !fn_bValidStateName(name); ++n)
        name = component + std::to_string(n) + ".task";
    return name;
}

void CVODTaskIndex::fn_vSaveTask(const VODTaskEntry& entry) {
    const uint8_t* hash = entry.cInfo.aInfoHash;
    std::string name;
    // A state file goes only where the index names it, so that saves never leave
    // state files nobody finds.
    if (!fn_bLookup(hash, name)) {
        name = fn_sFreeStateName(entry.sFolder);
        // When no record can be appended, no state file is written, since it could never be found
        // again.
        if (!fn_bAppend(hash, name))
            return;
    }
    VODTaskState state;
    std::memcpy(state.aInfoHash, hash, 20);
    state.sFolder = entry.sFolder;
    uint32_t b1 = CBTVODBitmapBase::fn_nBytesFor(entry.cTorrentPieces.fn_nBitCount());
    state.vTorrentBits.resize(b1);
    entry.cTorrentPieces.fn_vGetBitmap(state.vTorrentBits.data(), b1);
    uint32_t vodBits = entry.cVodPieces.fn_nBitCount();
    uint32_t b2 = CBTVODBitmapBase::fn_nBytesFor(vodBits);
    uint32_t first = 0, bits = 0;
    state.vVodBits.resize(b2);
    // The VOD bitmap is taken over its whole bit range, starting at bit 0.
    entry.cVodPieces.fn_vGetBitmap1(0, vodBits, state.vVodBits.data(), b2, first, bits);
    state.vVodBits.resize(b2);
    std::vector<uint8_t> bytes;
    // The media folder is made again in case it was removed since fn_vInit.
    fn_bMakeParentFolders(m_sMediaFolder);
    if (fn_bEncodeTaskState(state, bytes))
        fn_bReplaceFile(m_sMediaFolder + name, bytes);
}

bool CVODTaskIndex::fn_bLoadTask(VODTaskEntry& entry, bool& filesFailed) {
    filesFailed = false;
    std::string name;
    if (!fn_bLookup(entry.cInfo.aInfoHash, name))
        return false;
    fn_bMakeParentFolders(m_sMediaFolder);
    const uint32_t torrentPieces = static_cast<uint32_t>(entry.cInfo.nPieceCount);
    const uint32_t vodPieces = entry.fn_nVodPieceCount();
    VODTaskState state;
    // The expected bitmap byte sizes come from the piece counts of the task as it is now, so a
    // state file written for other counts is refused.
    if (!fn_bReadTaskStateFile(m_sMediaFolder + name, CBTVODBitmapBase::fn_nBytesFor(torrentPieces),
                               CBTVODBitmapBase::fn_nBytesFor(vodPieces), state) ||
        !fn_bSameHash(state.aInfoHash, entry.cInfo.aInfoHash))
        return false;

    const std::string folder = fn_sWithSlash(state.sFolder);
    bool recreated = false;
    // The files are opened in the folder kept in the state file, not in the entry's current
    // folder; recreated reports files made anew.
    if (!fn_bOpenTaskFiles(folder, entry.cInfo.vFiles, entry.vFiles, recreated)) {
        filesFailed = true;
        return false;
    }
    entry.sFolder = folder;
    entry.cTorrentPieces.fn_vResetClear(torrentPieces);
    entry.cVodPieces.fn_vResetClear(vodPieces);

    int64_t start = 0;
    for (const VODTaskFile& file : entry.vFiles) {
        if (fn_bIsRealMediaName(file.sName)) {
            // The first real media file sets the window. A file ending 2.5 VOD pieces in gives
            // endPiece 3 by rounding up; with 4 VOD pieces per torrent piece, the tail start is
            // max(0, 3 - 12) = 0.
            const int64_t end = start + file.nLength;
            const int64_t endPiece = (end + VODTaskEntry::VOD_PIECE - 1) / VODTaskEntry::VOD_PIECE;
            entry.cWindow.nEndPiece = static_cast<int32_t>(endPiece);
            entry.cWindow.nTailStart = static_cast<int32_t>(
                std::max<int64_t>(0, endPiece - 3 * int64_t{entry.fn_nVodPerTorrentPiece()}));
            break;
        }
        start += file.nLength;
    }

    // Recreated files hold no data, so their saved bits are not restored and both bitmaps stay
    // clear.
    if (!recreated) {
        auto isSet = [](const std::vector<uint8_t>& bytes, uint32_t i) {
            // Bits are stored high bit first, so bit 9 is mask 0x40 of byte 1; bits beyond the
            // stored bytes read as clear.
            return i / 8 < bytes.size() && (bytes[i / 8] & (0x80u >> (i % 8)));
        };
        for (uint32_t i = 0; i < torrentPieces; ++i)
            if (isSet(state.vTorrentBits, i))
                entry.cTorrentPieces.fn_vSetBit(i);
        for (uint32_t i = 0; i < vodPieces; ++i)
            if (isSet(state.vVodBits, i))
                entry.cVodPieces.fn_vSetBit(i);
    }
    return true;
}
