// The task index and the state files in the media folder. "VODTask.index" maps
// info-hashes to state-file names; each state file keeps a task's folder and both
// bitmaps. Both kinds of file are replaced whole through a temporary file, so a
// crash never leaves them torn. Not locked: the store calls it under its task mutex.
#pragma once

#include "VODTaskEntry.h"

#include <string>

class CVODTaskIndex {
public:
    static constexpr const char* INDEX_NAME = "VODTask.index";

    // Remembers the media folder (ending with '/') and creates the index when absent.
    void fn_vInit(const std::string& mediaFolder);
    const std::string& fn_sIndexPath() const { return m_sIndexPath; }

    // The state-file name of the last record for the hash whose state file exists.
    // Records whose state file is gone are dropped from the index.
    [[nodiscard]] bool fn_bLookup(const uint8_t* infoHash, std::string& name);
    // False when the index cannot be read or written: the record is not there.
    [[nodiscard]] bool fn_bAppend(const uint8_t* infoHash, const std::string& name);
    // Drops the hash's records and deletes their state files.
    void fn_vRemove(const uint8_t* infoHash);

    // Writes the entry's state file, adding an index record first when it has none.
    // A state file that cannot be written is skipped; the task works on in memory.
    void fn_vSaveTask(const VODTaskEntry& entry);
    // Restores folder, files and bitmaps of a task with a sound state file; false when
    // there is none (or it is torn), and then filesFailed tells whether the cause was
    // a task file that could be neither opened nor created.
    [[nodiscard]] bool fn_bLoadTask(VODTaskEntry& entry, bool& filesFailed);

private:
    std::string fn_sFreeStateName(const std::string& folder) const;
    // Replaces a file of the media folder; a failure is printed and leaves the old file.
    static bool fn_bReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes);

    std::string m_sMediaFolder;
    std::string m_sIndexPath;
};
