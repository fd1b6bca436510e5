// The record of local media files found by searches ("media_files.txt" in the data
// folder), the results of a running folder search ("media_files_aux.txt") and the
// copy made while the record is rewritten ("media_files_tmp.txt"). One lock guards
// every access to the three files; each operation below takes it itself.
#pragma once

#include "MediaRecordText.h"

#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

enum class RecordStatus {
    Ok,
    Unopened,    // the record file cannot be opened or written
    Malformed,   // the record file is not as written
    AuxUnopened, // the aux file cannot be opened
    TmpFailed,   // the temporary copy cannot be written or put in place
    BadName,     // a path that does not begin with '/'
    NoRoot,      // no root line holds the path
};

enum class FlushTarget { Record, Aux };

// What RemoveMissing found; the numbers are the ones callers have always seen.
enum class RemoveResult { Exists = 0, Removed = 1, RecordFailed = 5 };

enum class NextFileMode { InOrder = 0, Random = 1 };
enum class NextFileResult { Found = 0, BadMode = 1, RecordUnreadable = 2, NothingToPlay = 3 };

struct TreeChild {
    std::string sName;
    bool bFolder = false;
};

enum class ChildList {
    Ok,
    NoMatch,          // no line begins with the item's path
    SearchingNoMatch, // the same for the folder a running search fills
    RecordUnopened,
    RecordMalformed,
    AuxUnopened,
};

class CMediaRecord {
public:
    // `folder` is the data folder, ending with '/'.
    explicit CMediaRecord(const std::string& folder);

    [[nodiscard]] const std::string& fn_sRecordPath() const { return m_sRecord; }
    [[nodiscard]] const std::string& fn_sAuxPath() const { return m_sAux; }
    [[nodiscard]] const std::string& fn_sTmpPath() const { return m_sTmp; }

    // Creates an empty record when there is none, and recreates it empty when a
    // folder search was interrupted (markers set).
    [[nodiscard]] RecordStatus fn_eStart();
    // Drops every earlier record: one root line per root with count 0.
    [[nodiscard]] RecordStatus fn_eRewrite(const std::vector<std::string>& roots);
    // Appends found paths (all under one root) to the end of the record or of the aux
    // file and raises the root's count. `wasEmpty` tells whether the count was 0.
    // A batch whose root has no line is dropped (Ok, nothing written).
    [[nodiscard]] RecordStatus fn_eAppend(const std::vector<std::string>& batch, FlushTarget target,
                                          bool& wasEmpty);
    // Starts the replacement of `folder`'s lines by a folder search: writes the aux
    // file's first line, marks the region of its lines and sets the root's count to
    // the lines kept plus 1.
    [[nodiscard]] RecordStatus fn_eBeginFolderUpdate(const std::string& folder);
    // Writes the aux lines in place of the marked region, zeroes the markers, lowers
    // the count by the 1 added at the start and removes the aux file.
    [[nodiscard]] RecordStatus fn_eFinishFolderUpdate();

    // When `path` (a file, or a folder ending with '/') no longer exists, removes its
    // lines. `errorText` receives the reason of RecordFailed.
    [[nodiscard]] RemoveResult RemoveMissing(const std::string& path, std::string& errorText);
    // The file recorded after `current` in its folder, wrapping around; mode Random
    // starts at a random candidate. Candidates that no longer exist are removed.
    [[nodiscard]] NextFileResult FindNextLocalFile(const std::string& current, NextFileMode mode,
                                                   std::string& next);
    // The children of a tree item whose path is `itemPath` (ending with '/').
    [[nodiscard]] ChildList fn_eListChildren(const std::string& itemPath,
                                             std::vector<TreeChild>& children);
    [[nodiscard]] RecordStatus fn_eReadRoots(std::vector<std::string>& roots);

private:
    [[nodiscard]] RemoveResult fn_eRemoveLocked(const std::string& path, std::string& errorText);

    std::string m_sRecord;
    std::string m_sAux;
    std::string m_sTmp;
    std::mutex m_mxRecord;
    std::minstd_rand m_cRandom{std::random_device{}()};
};
