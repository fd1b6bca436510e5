// A sandbox for the local media search: a data folder, a media tree of files made
// on demand, and a recorder of the search worker's reports.
#pragma once

#include "CMediaSearch.h"
#include "TestTempDir.h"

#include <mutex>
#include <string>
#include <vector>

struct SearchReport {
    SearchKind eKind;
    SearchEnd eEnd;
    std::string sText;
};

class CSearchEventRecorder : public CIntfSearchEvents {
public:
    void fn_vOnSearchStarted(SearchKind kind) override;
    void fn_vOnSearchEnded(SearchKind kind, SearchEnd end, const std::string& text) override;
    void fn_vOnRootsChanged() override;

    // Waits (bounded) for the next end report; fails the test when none comes.
    [[nodiscard]] SearchReport fn_cWaitForEnd();
    [[nodiscard]] int fn_nRootsChanged() const;

private:
    mutable std::mutex m_mx;
    std::vector<SearchReport> m_vEnds;
    size_t m_nTaken = 0;
    int m_nStarted = 0;
    int m_nRootsChanged = 0;
};

class CSearchSandbox {
public:
    CSearchSandbox();

    // The data folder (records) and the searched root, both ending with '/'.
    [[nodiscard]] std::string fn_sData() const { return m_cDir.fn_sPath() + "data/"; }
    [[nodiscard]] std::string fn_sRoot() const { return m_cDir.fn_sPath() + "disk/"; }
    // Creates a file (and its folders) below the root; returns its full path.
    std::string fn_sMake(const std::string& relative) const;
    // A mount table with the root as the one root.
    [[nodiscard]] MountTable fn_cMounts() const;
    [[nodiscard]] std::string fn_sRecord() const;

private:
    CTestTempDir m_cDir;
};

// A record file with no root and no folder update under way.
inline const std::string EMPTY_MEDIA_RECORD = "###\nupdate_start: 00000000\nupdate_end: 00000000\n";
// A record file of one root holding `count` files, `files` (relative to the root) listed.
[[nodiscard]] std::string fn_sMediaRecordOf(const std::string& root, int count,
                                            const std::vector<std::string>& files);

// Every media type on, as the defaults would have most of them.
[[nodiscard]] std::vector<std::string> fn_vAllExtensions();
