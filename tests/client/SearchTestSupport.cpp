/*
 * Builds the search tests' helpers. A recorder takes the search worker's callbacks under one mutex
 * and queues end reports for the test thread to take one at a time, in order. A sandbox makes
 * files under a temporary root and reads back the record file in its data folder. A builder writes
 * the record text a test expects, and another helper gives the extension list with every media
 * type switched on.
 */
#include "SearchTestSupport.h"

#include "Folders.h"
#include "MediaExtensions.h"
#include "TestFiles.h"
#include "TestWait.h"

#include <gtest/gtest.h>

#include <cstdio>

void CSearchEventRecorder::fn_vOnSearchStarted(SearchKind) {
    std::lock_guard lock(m_mx);
    ++m_nStarted;
}

void CSearchEventRecorder::fn_vOnSearchEnded(SearchKind kind, SearchEnd end,
                                             const std::string& text) {
    std::lock_guard lock(m_mx);
    m_vEnds.push_back(SearchReport{kind, end, text});
}

void CSearchEventRecorder::fn_vOnRootsChanged() {
    std::lock_guard lock(m_mx);
    ++m_nRootsChanged;
}

// fn_bWaitFor polls for an untaken report. m_nTaken indexes the next one, so each end report is
// handed out once and in arrival order. On timeout the test is failed and an Error report is
// returned in place of a real one.
SearchReport CSearchEventRecorder::fn_cWaitForEnd() {
    const bool ended = fn_bWaitFor([this] {
        std::lock_guard lock(m_mx);
        return m_vEnds.size() > m_nTaken;
    });
    std::lock_guard lock(m_mx);
    if (!ended) {
        ADD_FAILURE() << "the search did not end in time";
        return SearchReport{SearchKind::WholeDisk, SearchEnd::Error, "timeout"};
    }
    return m_vEnds[m_nTaken++];
}

int CSearchEventRecorder::fn_nRootsChanged() const {
    std::lock_guard lock(m_mx);
    return m_nRootsChanged;
}

CSearchSandbox::CSearchSandbox() {
    if (!fn_bMakeFolders(fn_sData()) || !fn_bMakeFolders(fn_sRoot()))
        throw std::runtime_error("cannot make the sandbox folders");
}

std::string CSearchSandbox::fn_sMake(const std::string& relative) const {
    const std::string path = fn_sRoot() + relative;
    if (!fn_bMakeParentFolders(path))
        throw std::runtime_error("cannot make the folders of " + path);
    fn_vWriteFile(path, "x");
    return path;
}

// Fences /proc/ and /sys/, the same two fences the mount parser adds for an empty table.
MountTable CSearchSandbox::fn_cMounts() const {
    return MountTable{{fn_sRoot()}, {"/proc/", "/sys/"}};
}

std::string CSearchSandbox::fn_sRecord() const {
    return fn_sReadFile(fn_sData() + MEDIA_RECORD_NAME);
}

std::string fn_sMediaRecordOf(const std::string& root, int count,
                              const std::vector<std::string>& files) {
    char countText[16];
    // %010d pads the count with zeros to ten digits, so 3 becomes "0000000003". The 16-byte buffer
    // holds any int that way.
    std::snprintf(countText, sizeof countText, "%010d", count);
    std::string text = root + " " + countText + "\n" + EMPTY_MEDIA_RECORD;
    for (const std::string& file : files)
        text += root + file + "\n";
    return text;
}

// Each type flag is set through a pointer to member. The extension list then comes from the same
// fn_vSearchExtensions the settings feed, not from a list kept here.
std::vector<std::string> fn_vAllExtensions() {
    LarkspurSettings settings;
    for (bool LarkspurSettings::*flag :
         {&LarkspurSettings::bAVI, &LarkspurSettings::bMPG, &LarkspurSettings::bMPEG,
          &LarkspurSettings::bASF, &LarkspurSettings::bWMV, &LarkspurSettings::bRMVB,
          &LarkspurSettings::bRM, &LarkspurSettings::bMOV, &LarkspurSettings::bSWF,
          &LarkspurSettings::bFLV, &LarkspurSettings::bMP3, &LarkspurSettings::bWMA,
          &LarkspurSettings::bRA, &LarkspurSettings::bWAV, &LarkspurSettings::bMID,
          &LarkspurSettings::bJPG, &LarkspurSettings::bBMP, &LarkspurSettings::bGIF})
        settings.*flag = true;
    return fn_vSearchExtensions(settings);
}
