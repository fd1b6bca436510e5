// The local media search on a temporary tree: what it records, byte for byte, and how
// the record is read, repaired and continued from.
#include "CFoundBatch.h"
#include "CMediaRecord.h"
#include "CMediaSearch.h"
#include "MediaExtensions.h"
#include "SearchTestSupport.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

namespace {
// The header-only record: the "###" separator and zeroed update markers, with no root lines before
// them and no file lines after.
const std::string EMPTY_RECORD = EMPTY_MEDIA_RECORD;

// The expected record text: a root line with a ten-digit count, the empty record block, then one
// full path per file in the order given. For example, "/r/", 1 and {"x.avi"} give "/r/
// 0000000001", the three header lines, then "/r/x.avi".
std::string recordOf(const std::string& root, int count, const std::vector<std::string>& files) {
    return fn_sMediaRecordOf(root, count, files);
}

// Each test gets a fresh sandbox, a record started in its data folder and a search built on them.
// The mount lambda captures `this` and returns m_cMounts when it is called, so fences a test adds
// after SetUp still reach later searches.
class MediaSearch : public ::testing::Test {
protected:
    void SetUp() override {
        // The record has to start, which writes the empty record, before any search is built on
        // it.
        ASSERT_EQ(m_cRecord.fn_eStart(), RecordStatus::Ok);
        m_pSearch =
            std::make_unique<CMediaSearch>(m_cRecord, m_cEvents, [this] { return m_cMounts; });
    }

    // Searches run apart from the test thread. Each helper checks that the start was accepted,
    // then blocks until the recorder hands out the next end report.
    SearchReport searchAll(std::vector<std::string> extensions = fn_vAllExtensions()) {
        EXPECT_EQ(m_pSearch->fn_eSearchAll(std::move(extensions)), SearchStart::Started);
        return m_cEvents.fn_cWaitForEnd();
    }
    SearchReport searchFolder(const std::string& relative) {
        EXPECT_EQ(m_pSearch->fn_eSearchFolder(m_sRoot + relative, fn_vAllExtensions()),
                  SearchStart::Started);
        return m_cEvents.fn_cWaitForEnd();
    }

    // Declaration order matters: m_sRoot, m_cMounts and m_cRecord are initialised from m_cBox, so
    // m_cBox must come first.
    CSearchSandbox m_cBox;
    const std::string m_sRoot = m_cBox.fn_sRoot();
    MountTable m_cMounts = m_cBox.fn_cMounts();
    CMediaRecord m_cRecord{m_cBox.fn_sData()};
    CSearchEventRecorder m_cEvents;
    std::unique_ptr<CMediaSearch> m_pSearch;
};

TEST_F(MediaSearch, StartWritesAnEmptyRecord) {
    EXPECT_EQ(m_cBox.fn_sRecord(), EMPTY_RECORD);
}

// The files are made out of order, yet the record lists them sorted by path. notes.txt is dropped
// as not media, so the root line counts 3 files, while the folders counted are the root, a and b.
TEST_F(MediaSearch, WholeDiskSearchRecordsTheRootAndItsFilesFolderByFolder) {
    m_cBox.fn_sMake("b/two.rmvb");
    m_cBox.fn_sMake("a/one.avi");
    m_cBox.fn_sMake("a/notes.txt");
    m_cBox.fn_sMake("c.mp3");
    const SearchReport end = searchAll();
    EXPECT_EQ(end.eEnd, SearchEnd::Done);
    EXPECT_EQ(end.sText, "全盘搜索完成");
    EXPECT_EQ(m_cBox.fn_sRecord(), recordOf(m_sRoot, 3, {"a/one.avi", "b/two.rmvb", "c.mp3"}));
    // Once for the new root lines, once for the first batch under an empty root.
    EXPECT_EQ(m_cEvents.fn_nRootsChanged(), 2);
    EXPECT_EQ(m_pSearch->fn_rProgress().nFiles.load(), 3u);
    EXPECT_EQ(m_pSearch->fn_rProgress().nFolders.load(), 3u);
}

// Matching is done on the last extension of the name, ignoring case, against only the extensions
// passed to the search.
TEST_F(MediaSearch, ExtensionsAreComparedInLowerCaseAndOnlyTheChosenTypesAreKept) {
    std::vector<std::string> noAvi = fn_vAllExtensions();
    noAvi.erase(std::find(noAvi.begin(), noAvi.end(), "avi"));
    struct Case {
        const char* sName;
        bool bAviOn;
        bool bFound;
    };
    // Mixed-case rmvb names are found. An avi, in any case, is found only while avi is chosen. A
    // name with no extension, one whose last extension is txt, and the bare word "rmvb" are never
    // kept.
    for (const Case& c : {Case{"FILE.RMVB", true, true}, Case{"Clip.RmVb", true, true},
                          Case{"clip.avi", true, true}, Case{"clip.avi", false, false},
                          Case{"CLIP.AVI", false, false}, Case{"noextension", true, false},
                          Case{"film.rmvb.txt", true, false}, Case{"rmvb", true, false}}) {
        // Clears any file of this name left by an earlier case, so each search sees only the
        // current file under "only/".
        std::remove((m_sRoot + "only/" + c.sName).c_str());
        const std::string path = m_cBox.fn_sMake(std::string("only/") + c.sName);
        EXPECT_EQ(searchAll(c.bAviOn ? fn_vAllExtensions() : noAvi).eEnd, SearchEnd::Done);
        // The path is matched together with its newline, so a longer path that merely starts with
        // it does not count as found.
        const bool found = m_cBox.fn_sRecord().find(path + "\n") != std::string::npos;
        EXPECT_EQ(found, c.bFound) << c.sName << " avi " << c.bAviOn;
        std::remove(path.c_str());
    }
}

// An earlier record of another root and file is overwritten whole, not merged with the new result.
TEST_F(MediaSearch, WholeDiskSearchReplacesEveryEarlierRecord) {
    fn_vWriteFile(m_cBox.fn_sData() + MEDIA_RECORD_NAME, recordOf("/elsewhere/", 1, {"old.avi"}));
    m_cBox.fn_sMake("new.avi");
    EXPECT_EQ(searchAll().eEnd, SearchEnd::Done);
    EXPECT_EQ(m_cBox.fn_sRecord(), recordOf(m_sRoot, 1, {"new.avi"}));
}

TEST_F(MediaSearch, SymbolicLinkLoopsAreNotFollowedAndLinkedFilesAreKept) {
    m_cBox.fn_sMake("a/x.avi");
    ASSERT_EQ(::symlink("../a", (m_sRoot + "a/loop").c_str()), 0);
    ASSERT_EQ(::symlink(m_sRoot.c_str(), (m_sRoot + "a/top").c_str()), 0);
    ASSERT_EQ(::symlink("x.avi", (m_sRoot + "a/y.avi").c_str()), 0);
    ASSERT_EQ(::symlink("gone.avi", (m_sRoot + "a/z.avi").c_str()), 0);
    EXPECT_EQ(searchAll().eEnd, SearchEnd::Done);
    EXPECT_EQ(m_cBox.fn_sRecord(), recordOf(m_sRoot, 2, {"a/x.avi", "a/y.avi"}));
}

// Fences are folder paths ending in '/'. Nothing below them is recorded, even files deeper down
// such as proc/1/fake.avi.
TEST_F(MediaSearch, FencedMountPointsAreNeverEntered) {
    m_cBox.fn_sMake("proc/1/fake.avi");
    m_cBox.fn_sMake("net/share/film.avi");
    m_cBox.fn_sMake("disk.avi");
    m_cMounts.sFences.insert(m_sRoot + "proc/");
    m_cMounts.sFences.insert(m_sRoot + "net/share/");
    EXPECT_EQ(searchAll().eEnd, SearchEnd::Done);
    EXPECT_EQ(m_cBox.fn_sRecord(), recordOf(m_sRoot, 1, {"disk.avi"}));
}

// After a whole-disk search, folder b changes. Searching only "b/" swaps b's lines, its new
// subfolder included, for the current ones, keeps a's and c's lines where they were, and recounts
// the root to 4. The aux and temporary files used during the update are gone afterwards.
TEST_F(MediaSearch, FolderSearchReplacesTheFolderLinesInPlace) {
    m_cBox.fn_sMake("a/1.avi");
    m_cBox.fn_sMake("b/2.avi");
    m_cBox.fn_sMake("c/3.avi");
    ASSERT_EQ(searchAll().eEnd, SearchEnd::Done);
    std::remove((m_sRoot + "b/2.avi").c_str());
    m_cBox.fn_sMake("b/new.avi");
    m_cBox.fn_sMake("b/deeper/more.wmv");
    const SearchReport end = searchFolder("b/");
    EXPECT_EQ(end.eKind, SearchKind::Folder);
    EXPECT_EQ(end.eEnd, SearchEnd::Done);
    EXPECT_EQ(end.sText, "目录搜索完成");
    EXPECT_EQ(m_cBox.fn_sRecord(),
              recordOf(m_sRoot, 4, {"a/1.avi", "b/deeper/more.wmv", "b/new.avi", "c/3.avi"}));
    EXPECT_FALSE(fn_bFileExists(m_cBox.fn_sData() + MEDIA_AUX_NAME));
    EXPECT_FALSE(fn_bFileExists(m_cBox.fn_sData() + MEDIA_TMP_NAME));
}

// When the searched folder no longer exists, the search still ends Done with empty text, and the
// folder's old lines are removed.
TEST_F(MediaSearch, FolderSearchOfAFolderThatIsGoneRemovesItsLines) {
    m_cBox.fn_sMake("a/1.avi");
    m_cBox.fn_sMake("b/2.avi");
    ASSERT_EQ(searchAll().eEnd, SearchEnd::Done);
    std::remove((m_sRoot + "b/2.avi").c_str());
    ::rmdir((m_sRoot + "b").c_str());
    const SearchReport end = searchFolder("b/");
    EXPECT_EQ(end.eEnd, SearchEnd::Done);
    EXPECT_EQ(end.sText, "");
    EXPECT_EQ(m_cBox.fn_sRecord(), recordOf(m_sRoot, 1, {"a/1.avi"}));
}

// A folder update begun and never finished leaves its start marker set and the record changed. A
// new record object on the same data folder then starts from the empty record, not from the
// half-updated one.
TEST_F(MediaSearch, InterruptedFolderSearchLeavesAnEmptyRecordAtTheNextStart) {
    m_cBox.fn_sMake("a/1.avi");
    m_cBox.fn_sMake("b/2.avi");
    ASSERT_EQ(searchAll().eEnd, SearchEnd::Done);
    ASSERT_EQ(m_cRecord.fn_eBeginFolderUpdate(m_sRoot + "b/"), RecordStatus::Ok);
    ASSERT_NE(m_cBox.fn_sRecord().find("update_start: 00000"), std::string::npos);
    ASSERT_NE(m_cBox.fn_sRecord(), recordOf(m_sRoot, 2, {"a/1.avi", "b/2.avi"}));
    CMediaRecord nextRun(m_cBox.fn_sData());
    EXPECT_EQ(nextRun.fn_eStart(), RecordStatus::Ok);
    EXPECT_EQ(m_cBox.fn_sRecord(), EMPTY_RECORD);
}

// RemoveMissing changes nothing and reports Exists while the file is still on disk. Once the file
// is deleted its line goes and the count drops from 5 to 4. A folder path ending in '/' removes
// every line below it, those of subfolder c included.
TEST_F(MediaSearch, RemoveMissingDropsTheLinesOfAGoneFileOrFolder) {
    m_cBox.fn_sMake("a/1.avi");
    m_cBox.fn_sMake("a/2.avi");
    m_cBox.fn_sMake("b/3.avi");
    m_cBox.fn_sMake("b/c/4.avi");
    m_cBox.fn_sMake("d/5.avi");
    ASSERT_EQ(searchAll().eEnd, SearchEnd::Done);
    std::string error;
    EXPECT_EQ(m_cRecord.RemoveMissing(m_sRoot + "a/1.avi", error), RemoveResult::Exists);
    EXPECT_EQ(m_cBox.fn_sRecord(),
              recordOf(m_sRoot, 5, {"a/1.avi", "a/2.avi", "b/3.avi", "b/c/4.avi", "d/5.avi"}));

    std::remove((m_sRoot + "a/1.avi").c_str());
    EXPECT_EQ(m_cRecord.RemoveMissing(m_sRoot + "a/1.avi", error), RemoveResult::Removed);
    EXPECT_EQ(m_cBox.fn_sRecord(),
              recordOf(m_sRoot, 4, {"a/2.avi", "b/3.avi", "b/c/4.avi", "d/5.avi"}));

    // rm -rf deletes b together with its subfolder c, which a single rmdir could not do.
    ASSERT_EQ(std::system(("rm -rf '" + m_sRoot + "b'").c_str()), 0);
    EXPECT_EQ(m_cRecord.RemoveMissing(m_sRoot + "b/", error), RemoveResult::Removed);
    EXPECT_EQ(m_cBox.fn_sRecord(), recordOf(m_sRoot, 2, {"a/2.avi", "d/5.avi"}));
}

// A missing record file and a record with no "###" separator each give RecordFailed, and each sets
// its own error text.
TEST_F(MediaSearch, RemoveMissingReportsAnUnusableRecord) {
    struct Case {
        bool bRecordPresent;
        const char* sRecord;
        const char* sError;
    };
    for (const Case& c : {Case{false, "", "无法打开记录文件"},
                          Case{true, "/r/ 0000000001\nno end marker\n", "记录文件格式错误"}}) {
        const std::string path = m_cBox.fn_sData() + MEDIA_RECORD_NAME;
        std::remove(path.c_str());
        if (c.bRecordPresent)
            fn_vWriteFile(path, c.sRecord);
        std::string error;
        EXPECT_EQ(m_cRecord.RemoveMissing(m_sRoot + "gone.avi", error), RemoveResult::RecordFailed);
        EXPECT_EQ(error, c.sError);
    }
}

TEST_F(MediaSearch, RemoveMissingBeforeARunningUpdateMovesItsMarkersBack) {
    m_cBox.fn_sMake("a/1.avi");
    m_cBox.fn_sMake("b/2.avi");
    m_cBox.fn_sMake("c/3.avi");
    ASSERT_EQ(searchAll().eEnd, SearchEnd::Done);
    ASSERT_EQ(m_cRecord.fn_eBeginFolderUpdate(m_sRoot + "c/"), RecordStatus::Ok);
    bool wasEmpty = false;
    ASSERT_EQ(m_cRecord.fn_eAppend({m_sRoot + "c/9.avi"}, FlushTarget::Aux, wasEmpty),
              RecordStatus::Ok);
    std::remove((m_sRoot + "a/1.avi").c_str());
    std::string error;
    EXPECT_EQ(m_cRecord.RemoveMissing(m_sRoot + "a/1.avi", error), RemoveResult::Removed);
    ASSERT_EQ(m_cRecord.fn_eFinishFolderUpdate(), RecordStatus::Ok);
    EXPECT_EQ(m_cBox.fn_sRecord(), recordOf(m_sRoot, 2, {"b/2.avi", "c/9.avi"}));
}

TEST_F(MediaSearch, NextFileInOrderWrapsAroundAndSkipsGoneFiles) {
    for (const char* name : {"a/1.avi", "a/2.avi", "a/3.avi", "a/sub/4.avi", "b/5.avi"})
        m_cBox.fn_sMake(name);
    ASSERT_EQ(searchAll().eEnd, SearchEnd::Done);
    struct Case {
        const char* sCurrent;
        const char* sNext;
    };
    for (const Case& c :
         {Case{"a/2.avi", "a/3.avi"}, Case{"a/3.avi", "a/1.avi"}, Case{"a/1.avi", "a/2.avi"}}) {
        std::string next;
        EXPECT_EQ(m_cRecord.FindNextLocalFile(m_sRoot + c.sCurrent, NextFileMode::InOrder, next),
                  NextFileResult::Found);
        EXPECT_EQ(next, m_sRoot + c.sNext) << c.sCurrent;
    }
    std::string upper = m_sRoot + "A/2.AVI", next;
    EXPECT_EQ(m_cRecord.FindNextLocalFile(upper, NextFileMode::InOrder, next),
              NextFileResult::Found);
    EXPECT_EQ(next, m_sRoot + "a/3.avi");

    std::remove((m_sRoot + "a/3.avi").c_str());
    EXPECT_EQ(m_cRecord.FindNextLocalFile(m_sRoot + "a/2.avi", NextFileMode::InOrder, next),
              NextFileResult::Found);
    EXPECT_EQ(next, m_sRoot + "a/1.avi");
    EXPECT_EQ(m_cBox.fn_sRecord().find("a/3.avi"), std::string::npos);
}

// A path with no folder, a folder path, or mode value 7 gives BadMode. A file alone in its folder,
// in either mode 0 or 1, and a file the record does not hold give NothingToPlay. A record that
// cannot be parsed gives RecordUnreadable.
TEST_F(MediaSearch, NextFileResults) {
    m_cBox.fn_sMake("a/1.avi");
    m_cBox.fn_sMake("b/only.avi");
    ASSERT_EQ(searchAll().eEnd, SearchEnd::Done);
    struct Case {
        std::string sCurrent;
        int nMode;
        NextFileResult eResult;
    };
    for (const Case& c : {Case{"no-folder.avi", 0, NextFileResult::BadMode},
                          Case{m_sRoot + "a/", 0, NextFileResult::BadMode},
                          Case{m_sRoot + "a/1.avi", 7, NextFileResult::BadMode},
                          Case{m_sRoot + "b/only.avi", 0, NextFileResult::NothingToPlay},
                          Case{m_sRoot + "b/only.avi", 1, NextFileResult::NothingToPlay},
                          Case{m_sRoot + "b/unknown.avi", 0, NextFileResult::NothingToPlay}}) {
        std::string next;
        EXPECT_EQ(m_cRecord.FindNextLocalFile(c.sCurrent, static_cast<NextFileMode>(c.nMode), next),
                  c.eResult)
            << c.sCurrent << " mode " << c.nMode;
    }
    fn_vWriteFile(m_cBox.fn_sData() + MEDIA_RECORD_NAME, "broken");
    std::string next;
    EXPECT_EQ(m_cRecord.FindNextLocalFile(m_sRoot + "a/1.avi", NextFileMode::InOrder, next),
              NextFileResult::RecordUnreadable);
}

// Across 64 draws the random pick is never the current file and never a file of another folder,
// and both other files of a/ turn up.
TEST_F(MediaSearch, RandomNextFileIsAnotherFileOfTheFolder) {
    for (const char* name : {"a/1.avi", "a/2.avi", "a/3.avi", "b/4.avi"})
        m_cBox.fn_sMake(name);
    ASSERT_EQ(searchAll().eEnd, SearchEnd::Done);
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        std::string next;
        ASSERT_EQ(m_cRecord.FindNextLocalFile(m_sRoot + "a/2.avi", NextFileMode::Random, next),
                  NextFileResult::Found);
        seen.insert(next);
    }
    EXPECT_EQ(seen, (std::set<std::string>{m_sRoot + "a/1.avi", m_sRoot + "a/3.avi"}));
}

// Children are only the next path component below the item: folders come once, marked with a
// trailing "/ ", and deeper files such as a/x/y/4.avi are not listed under a/. An unknown folder
// gives NoMatch and no children.
TEST_F(MediaSearch, TreeChildrenAreTheNextPathComponents) {
    for (const char* name : {"a/1.avi", "a/2.avi", "a/x/3.avi", "a/x/y/4.avi", "b.avi"})
        m_cBox.fn_sMake(name);
    ASSERT_EQ(searchAll().eEnd, SearchEnd::Done);
    const auto names = [](const std::vector<TreeChild>& children) {
        std::string text;
        for (const TreeChild& child : children)
            text += child.sName + (child.bFolder ? "/ " : " ");
        return text;
    };
    struct Case {
        const char* sItem;
        ChildList eResult;
        const char* sChildren;
    };
    for (const Case& c :
         {Case{"", ChildList::Ok, "a/ b.avi "}, Case{"a/", ChildList::Ok, "1.avi 2.avi x/ "},
          Case{"a/x/", ChildList::Ok, "3.avi y/ "}, Case{"zzz/", ChildList::NoMatch, ""}}) {
        std::vector<TreeChild> children;
        EXPECT_EQ(m_cRecord.fn_eListChildren(m_sRoot + c.sItem, children), c.eResult) << c.sItem;
        EXPECT_EQ(names(children), c.sChildren) << c.sItem;
    }
}

// While b/ is being updated, its children are read from the aux file. That file is empty at first,
// which gives SearchingNoMatch, while the root listing still shows b. After one append to the aux
// file, b/ lists that file.
TEST_F(MediaSearch, TreeReadsTheAuxFileForTheFolderBeingSearched) {
    m_cBox.fn_sMake("a/1.avi");
    m_cBox.fn_sMake("b/2.avi");
    ASSERT_EQ(searchAll().eEnd, SearchEnd::Done);
    ASSERT_EQ(m_cRecord.fn_eBeginFolderUpdate(m_sRoot + "b/"), RecordStatus::Ok);
    std::vector<TreeChild> children;
    EXPECT_EQ(m_cRecord.fn_eListChildren(m_sRoot + "b/", children), ChildList::SearchingNoMatch);
    EXPECT_EQ(m_cRecord.fn_eListChildren(m_sRoot, children), ChildList::Ok);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[1].sName, "b");
    bool wasEmpty = false;
    ASSERT_EQ(m_cRecord.fn_eAppend({m_sRoot + "b/found.avi"}, FlushTarget::Aux, wasEmpty),
              RecordStatus::Ok);
    EXPECT_EQ(m_cRecord.fn_eListChildren(m_sRoot + "b/", children), ChildList::Ok);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].sName, "found.avi");
}

// Each text breaks the record format in a different way: an empty file, no separator, an overlong
// line, a non-digit count, a root without a leading '/', a short marker, or markers that do not
// fit the file. Reading roots and listing children both refuse every one of them.
TEST_F(MediaSearch, HostileRecordsAreRefusedWithoutHarm) {
    const std::string overlong(10000, 'a');
    for (const std::string& text :
         {std::string(), std::string("/r/ 0000000001\n"), overlong + "\n###\n",
          std::string("/r/ 00000000x1\n###\nupdate_start: 00000000\nupdate_end: 00000000\n"),
          std::string("r/ 0000000001\n###\nupdate_start: 00000000\nupdate_end: 00000000\n"),
          std::string("###\nupdate_start: 0000000\nupdate_end: 00000000\n"),
          std::string("###\nupdate_start: 00000100\nupdate_end: 00000050\n"),
          std::string("###\nupdate_start: 00000001\nupdate_end: 00000050\n")}) {
        fn_vWriteFile(m_cBox.fn_sData() + MEDIA_RECORD_NAME, text);
        std::vector<std::string> roots;
        std::vector<TreeChild> children;
        EXPECT_EQ(m_cRecord.fn_eReadRoots(roots), RecordStatus::Malformed) << text.substr(0, 60);
        EXPECT_EQ(m_cRecord.fn_eListChildren("/r/", children), ChildList::RecordMalformed);
    }
    // An overlong file line is passed over; the lines around it still count.
    fn_vWriteFile(m_cBox.fn_sData() + MEDIA_RECORD_NAME,
                  recordOf("/r/", 3, {"a.avi", overlong, "b.avi"}));
    std::vector<TreeChild> children;
    EXPECT_EQ(m_cRecord.fn_eListChildren("/r/", children), ChildList::Ok);
    EXPECT_EQ(children.size(), 2u);
}

// Paths are flushed in batches of exactly twenty as they are added; fn_bFinish flushes whatever
// remains. With 41 paths that is 20, 20, then 1 at the end, and with none there is no flush at
// all.
TEST(FoundBatch, FlushesEveryTwentyPathsAndTheRestAtTheEnd) {
    struct Case {
        int nPaths;
        std::vector<size_t> vBeforeFinish;
        std::vector<size_t> vAtFinish;
    };
    for (const Case& c :
         {Case{19, {}, {19}}, Case{20, {20}, {}}, Case{41, {20, 20}, {1}}, Case{0, {}, {}}}) {
        std::vector<size_t> flushes;
        CFoundBatch batch([&](const std::vector<std::string>& paths) {
            flushes.push_back(paths.size());
            return true;
        });
        for (int i = 0; i < c.nPaths; ++i)
            ASSERT_TRUE(batch.fn_bAdd("/f" + std::to_string(i)));
        EXPECT_EQ(flushes, c.vBeforeFinish) << c.nPaths;
        ASSERT_TRUE(batch.fn_bFinish());
        // The flushes made before finishing are dropped so that only those made by fn_bFinish are
        // compared.
        flushes.erase(flushes.begin(), flushes.begin() + c.vBeforeFinish.size());
        EXPECT_EQ(flushes, c.vAtFinish) << c.nPaths;
    }
}

// The twentieth add triggers a flush whose callback fails, so that add returns false. The failed
// batch is not kept, which leaves fn_bFinish nothing to flush.
TEST(FoundBatch, AFailedFlushIsReported) {
    CFoundBatch batch([](const std::vector<std::string>&) { return false; });
    for (int i = 0; i < 19; ++i)
        ASSERT_TRUE(batch.fn_bAdd("/f"));
    EXPECT_FALSE(batch.fn_bAdd("/f"));
    EXPECT_TRUE(batch.fn_bFinish()); // nothing left after the failed batch
}
} // namespace
