// The search window and its tree on the offscreen platform, over a temporary disk.
#include "CFileSearchWnd.h"
#include "CRecordingDialogs.h"
#include "SearchTestSupport.h"
#include "TestFiles.h"
#include "TestWait.h"

#include <QApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdio>

namespace {
class SearchWindow : public ::testing::Test {
protected:
    SearchWindow() {
        // The constructor turns on the RMVB and AVI kinds, so the .RMVB and .avi files the tests
        // make on the sandbox disk are found by the search.
        m_cSettings.bRMVB = true;
        m_cSettings.bAVI = true;
    }

    // Runs a whole-disk search through the window and waits for its end.
    void searchAll() {
        // The spy is attached before the search starts, so an end signal sent early is still
        // counted. The wait pumps events because the end signal arrives through the event loop.
        QSignalSpy ended(&m_cWindow, &CFileSearchWnd::fn_sigSearchEnded);
        m_cWindow.fn_vSearchAll();
        ASSERT_TRUE(fn_bWaitFor([&] {
            QApplication::processEvents();
            return ended.count() == 1;
        }));
        // Exactly one end is expected, and its first argument must be the Done value of SearchEnd.
        EXPECT_EQ(ended.at(0).at(0).toInt(), static_cast<int>(SearchEnd::Done));
        // One more pass of the event loop lets the tree updates queued with the end signal land
        // before the caller reads the tree.
        QApplication::processEvents();
    }

    // Looks only at the direct children of `parent` and compares the first column, so a deeper
    // match is not found and null comes back.
    QTreeWidgetItem* child(QTreeWidgetItem* parent, const QString& name) {
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == name)
                return parent->child(i);
        return nullptr;
    }

    CSearchSandbox m_cBox;
    LarkspurSettings m_cSettings;
    CRecordingDialogs m_cDialogs;
    // The mounts are read from the sandbox through the callback on each call, so the window sees
    // the sandbox's roots at the time it asks.
    CFileSearchWnd m_cWindow{m_cSettings, m_cDialogs, m_cBox.fn_sData(),
                             [this] { return m_cBox.fn_cMounts(); }};
};

TEST_F(SearchWindow, FoundFilesAreShownLazilyAndADeletedOneIsRemovedOnDoubleClick) {
    const std::string gone = m_cBox.fn_sMake("films/old/FILM.RMVB");
    const std::string kept = m_cBox.fn_sMake("films/new.avi");
    searchAll();
    EXPECT_EQ(m_cDialogs.vNotices, std::vector<std::string>{"全盘搜索完成"});
    EXPECT_FALSE(m_cWindow.fn_bBusy());
    // The three folders are the sandbox root, films and films/old; the two files are the ones made
    // above.
    EXPECT_EQ(m_cWindow.fn_qsProgressText(), "已扫描 3 个文件夹，找到 2 个文件");

    CFileSearchTreeCtrl* tree = m_cWindow.fn_pTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0).toStdString(), m_cBox.fn_sRoot());
    tree->expandItem(root);
    QTreeWidgetItem* films = child(root, "films");
    ASSERT_NE(films, nullptr);
    EXPECT_EQ(films->childCount(), 1); // the placeholder until it is expanded
    tree->expandItem(films);
    ASSERT_EQ(films->childCount(), 2);
    QTreeWidgetItem* old = child(films, "old");
    ASSERT_NE(old, nullptr);
    tree->expandItem(old);
    QTreeWidgetItem* film = child(old, "FILM.RMVB");
    ASSERT_NE(film, nullptr);

    QSignalSpy played(tree, &CFileSearchTreeCtrl::fn_sigPlayFile);
    // Activating a file that still exists emits the play signal once, with the full path of the
    // file.
    tree->fn_vActivate(child(films, "new.avi"));
    ASSERT_EQ(played.count(), 1);
    EXPECT_EQ(played.at(0).at(0).toString().toStdString(), kept);

    // The file is removed on disk behind the window's back, so the tree still shows it.
    std::remove(gone.c_str());
    tree->fn_vActivate(film);
    // Activating the missing file shows the notice, emits no play signal and takes the item out of
    // the tree.
    EXPECT_EQ(m_cDialogs.vNotices.back(), "文件或文件夹已不存在\n建议重新搜索上级目录");
    EXPECT_EQ(played.count(), 1);
    EXPECT_EQ(child(films, "old"), nullptr); // left without children, it went too
    EXPECT_NE(child(films, "new.avi"), nullptr);
    // The record written in the data folder drops the deleted file but still holds the kept path
    // as a whole line.
    EXPECT_EQ(m_cBox.fn_sRecord().find("FILM.RMVB"), std::string::npos);
    EXPECT_NE(m_cBox.fn_sRecord().find(kept + "\n"), std::string::npos);

    // Collapsing throws the loaded children away and leaves one placeholder with empty text, so
    // the next expansion loads the folder again.
    tree->collapseItem(films);
    EXPECT_EQ(films->childCount(), 1);
    EXPECT_TRUE(films->child(0)->text(0).isEmpty());
}

TEST_F(SearchWindow, FolderSearchNeedsAFolderAndRefreshesIt) {
    m_cBox.fn_sMake("a/1.avi");
    searchAll();
    CFileSearchTreeCtrl* tree = m_cWindow.fn_pTree();
    QTreeWidgetItem* root = tree->topLevelItem(0);
    tree->expandItem(root);
    QTreeWidgetItem* a = child(root, "a");
    ASSERT_NE(a, nullptr);
    tree->expandItem(a);
    tree->setCurrentItem(child(a, "1.avi"));
    // With a file selected rather than a folder, the folder search only shows the notice and does
    // not start.
    m_cWindow.fn_vSearchFolder();
    EXPECT_EQ(m_cDialogs.vNotices.back(), "请选定一个文件夹");

    m_cBox.fn_sMake("a/2.rmvb");
    tree->setCurrentItem(a);
    QSignalSpy ended(&m_cWindow, &CFileSearchWnd::fn_sigSearchEnded);
    m_cWindow.fn_vSearchFolder();
    ASSERT_TRUE(fn_bWaitFor([&] {
        QApplication::processEvents();
        return ended.count() == 1;
    }));
    EXPECT_EQ(m_cDialogs.vNotices.back(), "目录搜索完成");
    // The search reloaded the roots: the items are made again.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // The folder search rebuilt the top-level items, so the earlier root and folder pointers are
    // stale and are fetched again.
    root = tree->topLevelItem(0);
    tree->expandItem(root);
    a = child(root, "a");
    ASSERT_NE(a, nullptr);
    tree->expandItem(a);
    EXPECT_EQ(a->childCount(), 2);
    EXPECT_NE(child(a, "2.rmvb"), nullptr);
}

TEST_F(SearchWindow, NextLocalFileNotifiesAnUnreadableRecord) {
    // The record file holds text that is not in record format, so the lookup fails before it looks
    // for a next file.
    fn_vWriteFile(m_cBox.fn_sData() + MEDIA_RECORD_NAME, "not a record");
    std::string next;
    EXPECT_EQ(m_cWindow.FindNextLocalFile(m_cBox.fn_sRoot() + "a.avi", NextFileMode::InOrder, next),
              NextFileResult::RecordUnreadable);
    EXPECT_EQ(m_cDialogs.vNotices.back(), "文件搜索：记录文件格式错误");
}
} // namespace
