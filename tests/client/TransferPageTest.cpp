// The transfers page on the offscreen platform over a task table of the test: its
// rows and texts, the refresh on the tick, the buttons with their confirmations,
// the clicks, the context menu and publishing a folder.
#include "CFakeTaskTable.h"
#include "CModuleVarRegistry.h"
#include "CProgressCellDelegate.h"
#include "CProgressDlg.h"
#include "CRecordingDialogs.h"
#include "CRecordingTransferDialogs.h"
#include "PublishFolder.h"
#include "TestTempDir.h"

#include <QAction>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace {
using Calls = std::vector<std::string>;

QStringList rowTexts(QTableWidget* list, int row) {
    QStringList texts;
    for (int c = 0; c < list->columnCount(); ++c)
        texts << (list->item(row, c) ? list->item(row, c)->text() : QString("<none>"));
    return texts;
}

QStringList headerTexts(QTableWidget* list) {
    QStringList texts;
    for (int c = 0; c < list->columnCount(); ++c)
        texts << list->horizontalHeaderItem(c)->text();
    return texts;
}

class TransferPage : public ::testing::Test {
protected:
    // The fixture adds one task in each of four states. Going by the row texts checked later, the
    // numbers are the size, the progress percent, the download rate and the upload rate, in that
    // order.
    TransferPage() {
        m_cSettings = fn_cDefaultSettings({"127.0.0.1", "/data/"});
        m_cTasks.fn_vAdd("影片一", TaskState::Downloading, 123456, 42.5f, 2048, 1000);
        m_cTasks.fn_vAdd("共享片", TaskState::Publishing, 700, 100, 0, 512);
        m_cTasks.fn_vAdd("停下的", TaskState::DownloadStopped, 99, 3.14159f);
        m_cTasks.fn_vAdd("停发的", TaskState::PublishStopped, 5, 100);
        m_pPage =
            std::make_unique<CProgressDlg>(m_cTasks, m_cDialogs, m_cSettings,
                                           *CModuleVarRegistry::fn_pGet(), nullptr, &m_cQuestions);
        m_pPage->resize(900, 600);
    }
    // The page is destroyed before the registry is released, because it was given a reference to
    // the current registry.
    ~TransferPage() override {
        m_pPage.reset();
        CModuleVarRegistry::fn_vRelease();
    }

    // Only the percent, ownership and choke flag change between peers; the rates and byte counts
    // are fixed. The map is keyed by address and port, so adding the same pair again overwrites
    // that peer.
    void addPeer(size_t task, const char* address, uint16_t port, float percent, bool ours,
                 bool choked) {
        BTVODNeighbourStats peer;
        peer.fPercent = percent;
        peer.bOurs = ours;
        peer.bChokedByPeer = choked;
        peer.fDownRate = 1500;
        peer.fUpRate = 250;
        peer.nReceived = 1000;
        peer.nSent = 2000;
        m_cTasks.vTasks[task].cStats.mNeighbours[PeerAddress{address, port}] = peer;
    }

    LarkspurSettings m_cSettings;
    CFakeTaskTable m_cTasks;
    CRecordingDialogs m_cDialogs;
    CRecordingTransferDialogs m_cQuestions;
    std::unique_ptr<CProgressDlg> m_pPage;
};

TEST_F(TransferPage, ListsMenuButtonsAndCategoriesCarryTheirTexts) {
    EXPECT_EQ(
        headerTexts(m_pPage->fn_pTaskList()),
        QStringList({"状态", "播放", "文件名", "大小/Byte", "下载进度", "下载速度", "上传速度"}));
    // Widths of the seven task columns, in column order.
    const int widths[] = {80, 40, 200, 80, 80, 80, 80};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(m_pPage->fn_pTaskList()->columnWidth(c), widths[c]) << c;
    EXPECT_EQ(headerTexts(m_pPage->fn_pPeerList()),
              QStringList({"地址", "下载进度", "连接", "是否阻塞", "下载速度", "上传速度",
                           "下载字节数", "上传字节数"}));
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(m_pPage->fn_pPeerList()->columnWidth(c), 80) << c;

    QStringList categories;
    for (int r = 0; r < m_pPage->fn_pCategoryList()->count(); ++r)
        categories << m_pPage->fn_pCategoryList()->item(r)->text();
    EXPECT_EQ(categories, QStringList({"所有任务", "下载队列", "发布队列"}));
    QTreeWidgetItem* all = m_pPage->fn_pCategoryTree()->topLevelItem(0);
    ASSERT_EQ(all->childCount(), 2);
    EXPECT_EQ(all->text(0), "所有任务");
    EXPECT_EQ(all->child(0)->text(0), "下载队列");
    EXPECT_EQ(all->child(1)->text(0), "发布队列");

    // The tooltips are listed in the order of ETransferButton, so the loop index can be cast
    // straight to the button.
    const char* tips[] = {"打开本地种子文件", "发布本地文件", "启动全部", "暂停全部", "删除全部"};
    for (int b = 0; b < 5; ++b) {
        QPushButton* button = m_pPage->fn_pButton(static_cast<ETransferButton>(b));
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(tips[b]));
        EXPECT_EQ(button->size(), QSize(40, 40));
    }
    QStringList entries;
    for (QAction* action : m_pPage->fn_pContextMenu()->actions())
        entries << (action->isSeparator() ? QString("-") : action->text());
    EXPECT_EQ(entries,
              QStringList({"播放", "-", "下载", "停止下载", "-", "发布", "停止发布", "-", "删除"}));
}

TEST_F(TransferPage, EachCategoryListsItsTasksWithTheirCells) {
    struct Case {
        ETaskCategory eCategory;
        std::vector<QStringList> vRows;
    };
    // Rates are shown in thousands of bytes per second with two decimals: 2048 shows as 2.05, 1000
    // as 1.00 and 512 as 0.51. Progress shows two decimals, so 3.14159 becomes 3.14%.
    const QStringList first = {"正在下载", "播放", "影片一", "123456", "42.50%", "2.05", "1.00"};
    const QStringList second = {"正在发布", "播放", "共享片", "700", "100.00%", "0.00", "0.51"};
    const QStringList third = {"已停止下载", "播放", "停下的", "99", "3.14%", "0.00", "0.00"};
    const QStringList fourth = {"已停止发布", "播放", "停发的", "5", "100.00%", "0.00", "0.00"};
    // Category None lists no rows. Downloads and Publications list only the tasks in their own
    // states, in task order.
    const Case cases[] = {
        {ETaskCategory::None, {}},
        {ETaskCategory::All, {first, second, third, fourth}},
        {ETaskCategory::Downloads, {first, third}},
        {ETaskCategory::Publications, {second, fourth}},
    };
    for (const Case& c : cases) {
        m_pPage->fn_vSelectCategory(c.eCategory);
        QTableWidget* list = m_pPage->fn_pTaskList();
        ASSERT_EQ(list->rowCount(), static_cast<int>(c.vRows.size()))
            << static_cast<int>(c.eCategory);
        for (int r = 0; r < list->rowCount(); ++r)
            EXPECT_EQ(rowTexts(list, r), c.vRows[size_t(r)]) << static_cast<int>(c.eCategory);
    }
    // The tree selects the same categories.
    QTreeWidgetItem* all = m_pPage->fn_pCategoryTree()->topLevelItem(0);
    // The tree and the list follow each other: picking in one selects the same category in the
    // other and reloads the task rows.
    m_pPage->fn_pCategoryTree()->setCurrentItem(all->child(1));
    EXPECT_EQ(m_pPage->fn_eCategory(), ETaskCategory::Publications);
    EXPECT_EQ(m_pPage->fn_pCategoryList()->currentRow(), 2);
    m_pPage->fn_pCategoryList()->setCurrentRow(1);
    EXPECT_EQ(m_pPage->fn_pCategoryTree()->currentItem(), all->child(0));
    EXPECT_EQ(m_pPage->fn_pTaskList()->rowCount(), 2);
}

TEST_F(TransferPage, EveryFifthTickRefreshesRowsThatChangeAppearAndGo) {
    m_pPage->fn_vSelectCategory(ETaskCategory::All);
    QTableWidget* list = m_pPage->fn_pTaskList();
    // These changes and the new task stay hidden until a refresh tick.
    m_cTasks.vTasks[0].cStats.fProgress = 50;
    m_cTasks.vTasks[0].cStats.fDownRate = 10000;
    m_cTasks.fn_vAdd("新来的", TaskState::Downloading, 10, 0);
    // Ticks 1 to 4 do not refresh, so the old row count and progress remain.
    for (uint32_t tick = 1; tick <= 4; ++tick) {
        m_pPage->fn_vOnTick(tick);
        EXPECT_EQ(list->rowCount(), 4) << tick;
        EXPECT_EQ(list->item(0, CProgressDlg::PROGRESS)->text(), "42.50%") << tick;
    }
    // Tick 5 refreshes: the new task appears as a fifth row and the changed progress and rate
    // show.
    m_pPage->fn_vOnTick(5);
    ASSERT_EQ(list->rowCount(), 5);
    EXPECT_EQ(list->item(0, CProgressDlg::PROGRESS)->text(), "50.00%");
    EXPECT_EQ(list->item(0, 5)->text(), "10.00");
    EXPECT_EQ(list->item(4, CProgressDlg::NAME)->text(), "新来的");
    // Besides the text, the progress cell holds the plain number under PROGRESS_ROLE.
    EXPECT_DOUBLE_EQ(list->item(0, CProgressDlg::PROGRESS)->data(PROGRESS_ROLE).toDouble(), 50.0);
    // 61728 bytes left at 10 000 bytes per second.
    EXPECT_EQ(list->item(0, CProgressDlg::NAME)->toolTip(), "剩余时间：0:00:07");
    // A finished task shows the done text; a stopped task with no download rate shows the time as
    // unknown.
    EXPECT_EQ(list->item(1, CProgressDlg::NAME)->toolTip(), "已完成");
    EXPECT_EQ(list->item(2, CProgressDlg::NAME)->toolTip(), "剩余时间：未知");

    // The fake's index lists are trimmed along with its tasks, so they name only the two tasks
    // that remain. Tick 10 then drops the two surplus rows.
    m_cTasks.vTasks.resize(2);
    m_cTasks.vDownloads = {0};
    m_cTasks.vPublications = {1};
    m_pPage->fn_vOnTick(10);
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(1, CProgressDlg::NAME)->text(), "共享片");
}

TEST_F(TransferPage, SelectionFollowsTheRowMappingAndSurvivesARefresh) {
    m_pPage->fn_vSelectCategory(ETaskCategory::Publications);
    EXPECT_EQ(m_pPage->fn_nSelectedTask(), std::nullopt);
    // Rows follow the category's index list, so row 1 of the publications maps to task 3.
    m_pPage->fn_pTaskList()->selectRow(1);
    EXPECT_EQ(m_pPage->fn_nSelectedTask(), std::optional<size_t>(3));
    // A refresh keeps the same task selected.
    m_pPage->fn_vRefreshLists();
    EXPECT_EQ(m_pPage->fn_nSelectedTask(), std::optional<size_t>(3));
    m_pPage->fn_pTaskList()->clearSelection();
    EXPECT_EQ(m_pPage->fn_nSelectedTask(), std::nullopt);
}

TEST_F(TransferPage, WithoutACategoryTheBulkButtonsDoNothing) {
    // No category is selected yet, so none of the bulk buttons asks a question or calls the task
    // table.
    for (ETransferButton button :
         {ETransferButton::StartAll, ETransferButton::StopAll, ETransferButton::DeleteAll})
        m_pPage->fn_vPressButton(button);
    EXPECT_TRUE(m_cQuestions.vAsked.empty());
    EXPECT_TRUE(m_cTasks.vCalls.empty());
}

TEST_F(TransferPage, BulkButtonsAskByCategoryAndCallTheTaskOperations) {
    struct Case {
        ETransferButton eButton;
        ETaskCategory eCategory;
        EBoxAnswer eAnswer;
        CRecordingTransferDialogs::Asked cAsked;
        Calls vCalls;
    };
    using B = EBoxButtons;
    // The All category calls start or stop for both download and publish on each task, in task
    // order, whatever state the task is in. DeleteAll maps Yes to deleting the files, No to
    // keeping them, and Cancel to no call.
    const Case cases[] = {
        {ETransferButton::StartAll,
         ETaskCategory::Downloads,
         EBoxAnswer::Yes,
         {"是否继续下载所有任务", "继续下载", B::YesNo},
         {"StartDownload 0", "StartDownload 2"}},
        {ETransferButton::StartAll,
         ETaskCategory::Publications,
         EBoxAnswer::Yes,
         {"是否继续发布所有任务", "继续发布", B::YesNo},
         {"StartPublish 1", "StartPublish 3"}},
        {ETransferButton::StartAll,
         ETaskCategory::All,
         EBoxAnswer::Yes,
         {"是否继续下载和发布所有任务", "继续", B::YesNo},
         {"StartDownload 0", "StartPublish 0", "StartDownload 1", "StartPublish 1",
          "StartDownload 2", "StartPublish 2", "StartDownload 3", "StartPublish 3"}},
        {ETransferButton::StartAll,
         ETaskCategory::All,
         EBoxAnswer::No,
         {"是否继续下载和发布所有任务", "继续", B::YesNo},
         {}},
        {ETransferButton::StopAll,
         ETaskCategory::Downloads,
         EBoxAnswer::Yes,
         {"是否停止下载所有任务", "停止下载", B::YesNo},
         {"StopDownload 0", "StopDownload 2"}},
        {ETransferButton::StopAll,
         ETaskCategory::Publications,
         EBoxAnswer::Yes,
         {"是否停止发布所有任务", "停止发布", B::YesNo},
         {"StopPublish 1", "StopPublish 3"}},
        {ETransferButton::StopAll,
         ETaskCategory::All,
         EBoxAnswer::Yes,
         {"是否停止下载和发布所有任务", "停止", B::YesNo},
         {"StopDownload 0", "StopPublish 0", "StopDownload 1", "StopPublish 1", "StopDownload 2",
          "StopPublish 2", "StopDownload 3", "StopPublish 3"}},
        {ETransferButton::DeleteAll,
         ETaskCategory::Downloads,
         EBoxAnswer::Yes,
         {"是否同时删除所有下载任务的媒体文件", "删除", B::YesNoCancel},
         {"DeleteAllDownloads files"}},
        {ETransferButton::DeleteAll,
         ETaskCategory::Downloads,
         EBoxAnswer::No,
         {"是否同时删除所有下载任务的媒体文件", "删除", B::YesNoCancel},
         {"DeleteAllDownloads keep"}},
        {ETransferButton::DeleteAll,
         ETaskCategory::Publications,
         EBoxAnswer::No,
         {"是否同时删除所有发布任务的媒体文件", "删除", B::YesNoCancel},
         {"DeleteAllPublishing keep"}},
        {ETransferButton::DeleteAll,
         ETaskCategory::All,
         EBoxAnswer::Yes,
         {"是否同时删除所有任务的媒体文件", "删除", B::YesNoCancel},
         {"DeleteAll files"}},
        {ETransferButton::DeleteAll,
         ETaskCategory::All,
         EBoxAnswer::Cancel,
         {"是否同时删除所有任务的媒体文件", "删除", B::YesNoCancel},
         {}},
    };
    for (const Case& c : cases) {
        // The position of the case in the array labels any failure.
        const int index = static_cast<int>(&c - cases);
        // The recordings are cleared and the answer is set before each press, so each case sees
        // only its own question and calls.
        m_cTasks.vCalls.clear();
        m_cQuestions.vAsked.clear();
        m_cQuestions.eAnswer = c.eAnswer;
        m_pPage->fn_vSelectCategory(c.eCategory);
        m_pPage->fn_vPressButton(c.eButton);
        EXPECT_EQ(m_cQuestions.vAsked, std::vector{c.cAsked}) << index;
        EXPECT_EQ(m_cTasks.vCalls, c.vCalls) << index;
    }
}

TEST_F(TransferPage, ContextMenuEntriesFollowTheSelectedTaskState) {
    struct Case {
        size_t nTask;
        TaskMenuState cState;
    };
    // The flags are in the order Download, StopDownload, Publish, StopPublish. Each state enables
    // exactly one of them.
    const Case cases[] = {
        {0, {false, true, false, false}}, // downloading
        {1, {false, false, false, true}}, // publishing
        {2, {true, false, false, false}}, // download stopped
        {3, {false, false, true, false}}, // publish stopped
    };
    m_pPage->fn_vSelectCategory(ETaskCategory::All);
    for (const Case& c : cases) {
        // Opening the menu on a row selects that row's task and sets which entries are enabled.
        // The menu is then hidden at once, and only the enabled states are read.
        m_pPage->fn_vOpenContextMenu(static_cast<int>(c.nTask), QPoint(10, 10));
        m_pPage->fn_pContextMenu()->hide();
        EXPECT_EQ(m_pPage->fn_nSelectedTask(), std::optional<size_t>(c.nTask));
        const TaskMenuState shown{
            m_pPage->fn_pMenuAction(ETaskMenuCommand::Download)->isEnabled(),
            m_pPage->fn_pMenuAction(ETaskMenuCommand::StopDownload)->isEnabled(),
            m_pPage->fn_pMenuAction(ETaskMenuCommand::Publish)->isEnabled(),
            m_pPage->fn_pMenuAction(ETaskMenuCommand::StopPublish)->isEnabled()};
        EXPECT_EQ(shown, c.cState) << c.nTask;
        EXPECT_TRUE(m_pPage->fn_pMenuAction(ETaskMenuCommand::Play)->isEnabled());
        EXPECT_TRUE(m_pPage->fn_pMenuAction(ETaskMenuCommand::Delete)->isEnabled());
    }
}

TEST_F(TransferPage, MenuCommandsCallTheBridgeAndDeleteAsksFirst) {
    struct Case {
        int nRow;
        ETaskMenuCommand eCommand;
        EBoxAnswer eAnswer;
        Calls vCalls;
        size_t nAsked;
    };
    // Only Delete asks first. Yes deletes the files, No keeps them, and Cancel makes no call. The
    // other commands act on the row's task without a question.
    const Case cases[] = {
        {0, ETaskMenuCommand::Play, EBoxAnswer::Yes, {"PlayTask 0"}, 0},
        {0, ETaskMenuCommand::StopDownload, EBoxAnswer::Yes, {"StopDownload 0"}, 0},
        {2, ETaskMenuCommand::Download, EBoxAnswer::Yes, {"StartDownload 2"}, 0},
        {1, ETaskMenuCommand::StopPublish, EBoxAnswer::Yes, {"StopPublish 1"}, 0},
        {3, ETaskMenuCommand::Publish, EBoxAnswer::Yes, {"StartPublish 3"}, 0},
        {1, ETaskMenuCommand::Delete, EBoxAnswer::Yes, {"DeleteTask 1 files"}, 1},
        {1, ETaskMenuCommand::Delete, EBoxAnswer::No, {"DeleteTask 1 keep"}, 1},
        {1, ETaskMenuCommand::Delete, EBoxAnswer::Cancel, {}, 1},
    };
    m_pPage->fn_vSelectCategory(ETaskCategory::All);
    for (const Case& c : cases) {
        const int index = static_cast<int>(&c - cases);
        m_cTasks.vCalls.clear();
        m_cQuestions.vAsked.clear();
        m_cQuestions.eAnswer = c.eAnswer;
        m_pPage->fn_vOpenContextMenu(c.nRow, QPoint(10, 10));
        m_pPage->fn_pContextMenu()->hide();
        m_pPage->fn_pMenuAction(c.eCommand)->trigger();
        EXPECT_EQ(m_cTasks.vCalls, c.vCalls) << index;
        ASSERT_EQ(m_cQuestions.vAsked.size(), c.nAsked) << index;
        if (c.nAsked) {
            EXPECT_EQ(m_cQuestions.vAsked[0],
                      (CRecordingTransferDialogs::Asked{"是否删除媒体文件", "删除任务",
                                                        EBoxButtons::YesNoCancel}));
        }
    }
    // The state changes show at once.
    EXPECT_EQ(m_pPage->fn_pTaskList()->item(0, CProgressDlg::STATE)->text(), "已停止下载");
    // Row 0 was stopped by the StopDownload case and row 2 started by the Download case; the rows
    // show it without waiting for a tick.
    EXPECT_EQ(m_pPage->fn_pTaskList()->item(2, CProgressDlg::STATE)->text(), "正在下载");
}

TEST_F(TransferPage, ClickOnPlayPlaysAndOnStateToggles) {
    struct Case {
        int nRow;
        int nColumn;
        Calls vCalls;
        const char* sStateAfter;
    };
    // The cases run in order. Each click on the state column toggles the task by its current
    // state, so the second click undoes the first. A click on the name column calls nothing.
    const Case cases[] = {
        {0, CProgressDlg::PLAY, {"PlayTask 0"}, "正在下载"},
        {0, CProgressDlg::STATE, {"StopDownload 0"}, "已停止下载"},
        {0, CProgressDlg::STATE, {"StartDownload 0"}, "正在下载"},
        {1, CProgressDlg::STATE, {"StopPublish 1"}, "已停止发布"},
        {1, CProgressDlg::STATE, {"StartPublish 1"}, "正在发布"},
        {1, CProgressDlg::NAME, {}, "正在发布"},
    };
    m_pPage->fn_vSelectCategory(ETaskCategory::All);
    for (const Case& c : cases) {
        const int index = static_cast<int>(&c - cases);
        m_cTasks.vCalls.clear();
        m_pPage->fn_vOnTaskCellClicked(c.nRow, c.nColumn);
        EXPECT_EQ(m_cTasks.vCalls, c.vCalls) << index;
        EXPECT_EQ(m_pPage->fn_pTaskList()->item(c.nRow, CProgressDlg::STATE)->text(),
                  QString::fromUtf8(c.sStateAfter))
            << index;
    }
}

TEST_F(TransferPage, PeersOfTheClickedTaskAreListedUpdatedAndEmptiedWhenStopped) {
    // The first peer is marked as ours and choked; the second is neither.
    addPeer(0, "10.0.0.7", 6881, 55.5f, true, true);
    addPeer(0, "10.0.0.9", 7000, 0, false, false);
    m_pPage->fn_vSelectCategory(ETaskCategory::All);
    m_pPage->fn_vOnTaskCellClicked(0, CProgressDlg::NAME);
    QTableWidget* peers = m_pPage->fn_pPeerList();
    ASSERT_EQ(peers->rowCount(), 2);
    // A peer marked as ours shows the program's own name and others show the other-client text.
    // Rates are divided by 1000, so 1500 shows as 1.50 and 250 as 0.25.
    EXPECT_EQ(rowTexts(peers, 0), QStringList({"10.0.0.7:6881", "55.50%", "Larkspur", "阻塞",
                                               "1.50", "0.25", "1000", "2000"}));
    EXPECT_EQ(rowTexts(peers, 1), QStringList({"10.0.0.9:7000", "0.00%", "其它BT客户端", "非阻塞",
                                               "1.50", "0.25", "1000", "2000"}));
    // The tick follows the peer map; the surplus row goes.
    m_cTasks.vTasks[0].cStats.mNeighbours.erase(PeerAddress{"10.0.0.7", 6881});
    // Tick 5 reloads the peer list from the map, and the row of the erased peer goes.
    m_pPage->fn_vOnTick(5);
    ASSERT_EQ(peers->rowCount(), 1);
    EXPECT_EQ(peers->item(0, 0)->text(), "10.0.0.9:7000");
    // A stopped task shows no peers even though its map still lists one.
    m_pPage->fn_vOnTaskCellClicked(0, CProgressDlg::STATE);
    EXPECT_EQ(peers->rowCount(), 0);
    // A later refresh tick does not bring the peer back while the task is stopped.
    m_pPage->fn_vOnTick(10);
    EXPECT_EQ(peers->rowCount(), 0);
    // Changing the category clears the peer list.
    m_pPage->fn_vOnTaskCellClicked(0, CProgressDlg::STATE);
    EXPECT_EQ(peers->rowCount(), 1);
    m_pPage->fn_vSelectCategory(ETaskCategory::Downloads);
    EXPECT_EQ(peers->rowCount(), 0);
    // After the category change, the next refresh tick leaves the peer list empty.
    m_pPage->fn_vOnTick(15);
    EXPECT_EQ(peers->rowCount(), 0);
}

TEST_F(TransferPage, OpenTorrentNotifiesEachResult) {
    const std::pair<OpenTorrentResult, const char*> cases[] = {
        {OpenTorrentResult::Added, "种子成功打开，\n已被添加到任务列表中"},
        {OpenTorrentResult::NotATorrent, "种子文件格式不正确"},
        {OpenTorrentResult::AlreadyListed, "种子已在任务列表中"},
        {OpenTorrentResult::CopyFailed, "打开种子时发生未知原因的错误"},
    };
    // Every case picks the same torrent path; only the result the fake returns changes, and each
    // result gets its own notice.
    m_cQuestions.oTorrentAnswer = "/films/a.torrent";
    for (auto [result, text] : cases) {
        m_cDialogs.vNotices.clear();
        m_cTasks.eOpenAnswer = result;
        m_pPage->fn_vPressButton(ETransferButton::OpenTorrent);
        EXPECT_EQ(m_cDialogs.vNotices, std::vector<std::string>{text});
    }
    EXPECT_EQ(m_cTasks.vCalls.back(), "OpenTorrentFile /films/a.torrent");
    // With no path chosen in the file dialog, the press calls nothing and shows no notice.
    m_cQuestions.oTorrentAnswer.reset();
    m_cTasks.vCalls.clear();
    m_cDialogs.vNotices.clear();
    m_pPage->fn_vPressButton(ETransferButton::OpenTorrent);
    EXPECT_TRUE(m_cTasks.vCalls.empty());
    EXPECT_TRUE(m_cDialogs.vNotices.empty());
}

TEST_F(TransferPage, PublishingAFolderOffersRmvbThenRmAndCountsOnlySuccesses) {
    CTestTempDir folder;
    // "rmvb" has no dot, notes.txt has another extension and dir.rm is a directory, so none of
    // them is offered. The upper-case TWO.RMVB is offered, so the extension match ignores case.
    for (const char* name : {"one.rmvb", "TWO.RMVB", "three.rm", "notes.txt", "rmvb"})
        folder.fn_sWrite(name, std::string("x"));
    ASSERT_EQ(mkdir(folder.fn_sFile("dir.rm").c_str(), 0700), 0);
    m_cDialogs.oFolderAnswer = folder.fn_sPath();
    // The answers are used in order, one per published file. The failed one gets no success box
    // and is not counted.
    m_cTasks.vPublishAnswers = {PublishResult::Published, PublishResult::Failed,
                                PublishResult::Published};
    m_pPage->fn_vPressButton(ETransferButton::PublishFolder);
    EXPECT_EQ(m_cDialogs.vFolderTitles, std::vector<std::string>{"选择资源所在文件夹"});
    ASSERT_EQ(m_cQuestions.vOffered.size(), 3u);
    // The two .rmvb files in directory order, then the .rm file.
    std::vector<std::string> rmvb(m_cQuestions.vOffered.begin(), m_cQuestions.vOffered.begin() + 2);
    std::sort(rmvb.begin(), rmvb.end());
    const std::string dir = folder.fn_sPath();
    EXPECT_EQ(rmvb,
              (std::vector<std::string>{dir + "TWO.RMVB|TWO.RMVB", dir + "one.rmvb|one.rmvb"}));
    EXPECT_EQ(m_cQuestions.vOffered[2], dir + "three.rm|three.rm");
    EXPECT_EQ(m_cQuestions.vBoxes, (std::vector<std::string>{"发布成功|成功", "发布成功|成功"}));
    EXPECT_EQ(m_cDialogs.vNotices, std::vector<std::string>{"共发布了2项资源。"});
}

TEST_F(TransferPage, CancelEndsOnlyTheFilesOfOneExtensionAndSkipGoesOn) {
    CTestTempDir folder;
    for (const char* name : {"a.rmvb", "b.rmvb", "c.rm", "d.rm"})
        folder.fn_sWrite(name, std::string("x"));
    m_cDialogs.oFolderAnswer = folder.fn_sPath();
    // The choices are used in the order the files are offered. Cancel on the first .rmvb skips the
    // other .rmvb, Skip passes over c.rm, and Publish publishes d.rm.
    m_cQuestions.qPublishChoices = {EPublishChoice::Cancel, EPublishChoice::Skip,
                                    EPublishChoice::Publish};
    m_pPage->fn_vPressButton(ETransferButton::PublishFolder);
    EXPECT_EQ(m_cQuestions.vOffered.size(), 3u);
    // The cancel ended the .rmvb files only: the second .rm file was published.
    ASSERT_EQ(m_cTasks.vCalls.size(), 1u);
    EXPECT_TRUE(m_cTasks.vCalls[0].starts_with("PublishMediaFile " + folder.fn_sPath()));
    EXPECT_TRUE(m_cTasks.vCalls[0].ends_with(".rm")) << m_cTasks.vCalls[0];
    EXPECT_TRUE(m_cQuestions.vOffered[0].find(".rmvb|") != std::string::npos);
    EXPECT_EQ(m_cDialogs.vNotices, std::vector<std::string>{"共发布了1项资源。"});
    // A cancelled folder browser publishes nothing and says nothing.
    m_cDialogs.oFolderAnswer.reset();
    m_cDialogs.vNotices.clear();
    m_pPage->fn_vPressButton(ETransferButton::PublishFolder);
    EXPECT_TRUE(m_cDialogs.vNotices.empty());
}

TEST(TransferFolderFiles, AMissingFolderHasNoFiles) {
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(fn_vFilesWithExtension("/nonexistent/folder/", "rm").empty());
}
} // namespace
