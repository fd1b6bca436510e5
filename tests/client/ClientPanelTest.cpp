// The main panel on the offscreen platform: tab buttons and pages, the menus and the
// exit, the tick, command lines handed over by a second launch, and the notifier's
// and the advertisement strip's timing.
#include "AdScroll.h"
#include "CADWnd.h"
#include "CAdWebView.h"
#include "CBrowserDlg.h"
#include "CModuleVarRegistry.h"
#include "CModule_UI_ClientDlg.h"
#include "COpalPlayer.h"
#include "CPlayerDlg.h"
#include "CPopupNotifier.h"
#include "CProgressDlg.h"
#include "CRecordingDialogs.h"
#include "CRecordingEngine.h"
#include "CSettingDlg.h"
#include "CSingleInstance.h"
#include "ClientTick.h"
#include "Folders.h"
#include "MediaRecordText.h"
#include "PanelTestSupport.h"
#include "PlayerTestSupport.h"
#include "SearchTestSupport.h"
#include "TestFiles.h"
#include "TestTempDir.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

namespace {
// A VOD link with mixed-case hex and a non-ASCII name. It is used both as a command line and as a
// typed link.
const char VOD_LINK[] = "lkvod://127.0.0.1:8080/torrents/"
                        "0123456789abcdef0123456789ABCDEF01234567.torrent?name=测试影片";

// Returns the first action whose text matches exactly, or nullptr when none does.
QAction* fn_pAction(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

class ClientPanel : public ::testing::Test {
protected:
    // The engine factory keeps a raw pointer to the engine it makes before handing ownership to
    // the panel, so tests can inspect what the panel called.
    ClientPanel() {
        const ClientDlgSetup setup = fn_cTestPanelSetup(
            m_cSettings, m_cDialogs, m_cFolder.fn_sPath(), [this](CIntfBridgePanel&) {
                auto engine = std::make_unique<CRecordingEngine>();
                m_pEngine = engine.get();
                return engine;
            });
        m_pPanel = std::make_unique<CModule_UI_ClientDlg>(setup);
        m_pPanel->show();
    }
    // The panel is reset before the registry is released.
    ~ClientPanel() override {
        m_pPanel.reset();
        CModuleVarRegistry::fn_vRelease();
    }

    CTestTempDir m_cFolder;
    LarkspurSettings m_cSettings;
    // Set only when the factory runs inside panel construction, and valid only while m_pPanel
    // lives.
    CRecordingEngine* m_pEngine = nullptr; // owned by the panel
    CRecordingDialogs m_cDialogs;
    std::unique_ptr<CModule_UI_ClientDlg> m_pPanel;
};

TEST_F(ClientPanel, StartsOnThePlayerPageWithItsTabChecked) {
    EXPECT_EQ(m_pPanel->fn_ePage(), PanelPage::Player);
    // Captions are in PanelPage order, indices 0 to 3, and only index 1, the player tab, starts
    // checked.
    const char* captions[] = {"首页", "播放", "下载＆共享", "设置"};
    for (int i = 0; i < CLIENT_PAGE_COUNT; ++i) {
        QPushButton* tab = m_pPanel->fn_pTabButton(static_cast<PanelPage>(i));
        EXPECT_EQ(tab->text(), QString::fromUtf8(captions[i]));
        EXPECT_EQ(tab->isChecked(), i == 1) << captions[i];
    }
    ASSERT_NE(m_pPanel->fn_pPlayerPage()->fn_pPlayer(), nullptr);
}

TEST_F(ClientPanel, EachTabButtonShowsItsPageAndIsTheOnlyOneChecked) {
    // The order revisits Settings and Home, so switching back to a page that was shown before is
    // covered too.
    const PanelPage order[] = {PanelPage::Transfers, PanelPage::Home,     PanelPage::Settings,
                               PanelPage::Player,    PanelPage::Settings, PanelPage::Home};
    const QWidget* pages[] = {m_pPanel->fn_pHomePage(), m_pPanel->fn_pPlayerPage(),
                              m_pPanel->fn_pTaskPage(), m_pPanel->fn_pSettingsPage()};
    for (PanelPage page : order) {
        QTest::mouseClick(m_pPanel->fn_pTabButton(page), Qt::LeftButton);
        EXPECT_EQ(m_pPanel->fn_ePage(), page);
        for (int i = 0; i < CLIENT_PAGE_COUNT; ++i) {
            // The pages array is indexed by PanelPage value, so for each click exactly one tab is
            // checked and only its page is visible.
            const bool pressed = i == static_cast<int>(page);
            EXPECT_EQ(m_pPanel->fn_pTabButton(static_cast<PanelPage>(i))->isChecked(), pressed)
                << "page " << static_cast<int>(page) << " tab " << i;
            EXPECT_EQ(pages[i]->isVisible(), pressed) << "page " << static_cast<int>(page);
        }
    }
}

TEST_F(ClientPanel, MenusHoldTheirEntriesInOrder) {
    // Both the tray menu and the window menu must have the same entries, with separators written
    // as "-".
    for (QMenu* menu : {m_pPanel->fn_pTrayMenu(), m_pPanel->fn_pWindowMenu()}) {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QString("-") : action->text());
        EXPECT_EQ(texts, (QStringList{"云雀设置", "-", "云雀首页", "播放器", "传输进度", "-",
                                      "下载", "共享", "-", "退出"}));
        QStringList downloads;
        // The 下载 and 共享 entries each carry a submenu with the same shape, ending in a different
        // last command.
        for (QAction* action : fn_pAction(menu, "下载")->menu()->actions())
            downloads << (action->isSeparator() ? QString("-") : action->text());
        EXPECT_EQ(downloads,
                  (QStringList{"详细信息", "-", "全部启动", "全部停止", "-", "打开种子"}));
        QStringList shares;
        for (QAction* action : fn_pAction(menu, "共享")->menu()->actions())
            shares << (action->isSeparator() ? QString("-") : action->text());
        EXPECT_EQ(shares,
                  (QStringList{"详细信息", "-", "全部启动", "全部停止", "-", "共享新内容"}));
    }
}

TEST_F(ClientPanel, MenuCommandsBringThePanelBackAndPressTheirTab) {
    // One task in each queue, so the task list shows which queue is selected.
    m_pEngine->cTasks.fn_vAdd("下载中", TaskState::Downloading, 4096, 10);
    m_pEngine->cTasks.fn_vAdd("发布中", TaskState::Publishing, 512, 100);
    struct Case {
        const char* submenu; // null: the main menu
        const char* entry;
        PanelPage page;
        ETaskCategory category; // the transfers page's category afterwards
        QStringList tasks;      // the names its task list shows afterwards
    };
    const QStringList all{"下载中", "发布中"};
    // Main-menu entries press their own tab and keep the All category. 详细信息 opens transfers
    // filtered to its own queue. 全部启动 and 共享新内容 change no page, so Home stays from the reset.
    const Case cases[] = {
        {nullptr, "云雀设置", PanelPage::Settings, ETaskCategory::All, all},
        {nullptr, "云雀首页", PanelPage::Home, ETaskCategory::All, all},
        {nullptr, "播放器", PanelPage::Player, ETaskCategory::All, all},
        {nullptr, "传输进度", PanelPage::Transfers, ETaskCategory::All, all},
        {"下载", "详细信息", PanelPage::Transfers, ETaskCategory::Downloads, {"下载中"}},
        {"共享", "详细信息", PanelPage::Transfers, ETaskCategory::Publications, {"发布中"}},
        {"下载", "全部启动", PanelPage::Home, ETaskCategory::All, all},
        {"共享", "共享新内容", PanelPage::Home, ETaskCategory::All, all},
    };
    CProgressDlg* transfers = m_pPanel->fn_pTaskPage();
    for (const Case& c : cases) {
        // Each case starts from Home, the All category and a hidden panel, so every command must
        // show the panel again itself.
        m_pPanel->fn_vShowPage(PanelPage::Home); // commands that change nothing keep it
        transfers->fn_vSelectCategory(ETaskCategory::All);
        m_pPanel->hide();
        QMenu* menu = m_pPanel->fn_pTrayMenu();
        if (c.submenu)
            menu = fn_pAction(menu, c.submenu)->menu();
        QAction* action = fn_pAction(menu, c.entry);
        ASSERT_NE(action, nullptr) << c.entry;
        action->trigger();
        EXPECT_TRUE(m_pPanel->isVisible()) << c.entry;
        EXPECT_EQ(m_pPanel->fn_ePage(), c.page) << c.entry;
        EXPECT_EQ(transfers->fn_eCategory(), c.category) << c.entry;
        const QTreeWidgetItem* current = transfers->fn_pCategoryTree()->currentItem();
        ASSERT_NE(current, nullptr) << c.entry;
        // The tree's current item must carry the category's caption, looked up in
        // TASK_CATEGORY_TEXTS by category index.
        EXPECT_EQ(current->text(0),
                  QString::fromUtf8(TASK_CATEGORY_TEXTS[static_cast<size_t>(c.category)]))
            << c.entry;
        QStringList shown;
        QTableWidget* list = transfers->fn_pTaskList();
        for (int row = 0; row < list->rowCount(); ++row)
            shown << list->item(row, CProgressDlg::NAME)->text();
        EXPECT_EQ(shown, c.tasks) << c.entry;
    }
}

TEST_F(ClientPanel, TrayExitEndsThePanelOnce) {
    QSignalSpy exits(m_pPanel.get(), &CModule_UI_ClientDlg::exitRequested);
    // Triggering 退出 emits exitRequested once, moves the run state to Exited and hides the panel.
    fn_pAction(m_pPanel->fn_pTrayMenu(), "退出")->trigger();
    EXPECT_EQ(exits.count(), 1);
    EXPECT_EQ(m_pPanel->fn_eRun(), EPanelRun::Exited);
    EXPECT_FALSE(m_pPanel->isVisible());
    // A command line arriving during the exit opens nothing.
    m_pPanel->fn_vReceiveCommandLine(VOD_LINK);
    // A predicate that is never true makes fn_bWaitUntil run events for 50 ms and return false,
    // which gives any queued hand-over time to arrive.
    ASSERT_TRUE(!fn_bWaitUntil([] { return false; }, 50));
    EXPECT_TRUE(m_pEngine->vCommandLines.empty());
    // Closing after the exit does not emit exitRequested a second time.
    m_pPanel->close();
    EXPECT_EQ(exits.count(), 1);
}

TEST_F(ClientPanel, CloseButtonStartsTheExit) {
    QSignalSpy exits(m_pPanel.get(), &CModule_UI_ClientDlg::exitRequested);
    // close() is accepted and counts as the exit itself.
    EXPECT_TRUE(m_pPanel->close());
    EXPECT_EQ(exits.count(), 1);
    EXPECT_EQ(m_pPanel->fn_eRun(), EPanelRun::Exited);
}

TEST_F(ClientPanel, TickCountsAndCallsTheEngine) {
    // The engine sees the running count after each increment, here 1 and then 2.
    m_pPanel->fn_vOnTick();
    m_pPanel->fn_vOnTick();
    EXPECT_EQ(m_pEngine->vTicks, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(m_pPanel->fn_nTickCount(), 2u);
    // The count wraps after 999999 back to 0: 998 goes to 999, 999998 to 999999, and 999999 to 0.
    const std::pair<uint32_t, uint32_t> steps[] = {
        {0, 1}, {998, 999}, {999998, 999999}, {999999, 0}};
    for (auto [from, to] : steps)
        EXPECT_EQ(fn_nNextTickCount(from), to) << from;
}

TEST_F(ClientPanel, TransferPageShowsTheEngineTasksOnTheTick) {
    // The two tasks fill two rows; their progress is shown with two decimals ("42.50%"), and
    // columns 5 and 6 show values with two decimals too.
    m_pEngine->cTasks.fn_vAdd("影片一", TaskState::Downloading, 4096, 42.5f, 2048, 1000);
    m_pEngine->cTasks.fn_vAdd("影片二", TaskState::Publishing, 512, 100, 0, 512);
    m_pPanel->fn_vShowPage(PanelPage::Transfers);
    CProgressDlg* page = m_pPanel->fn_pTaskPage();
    page->fn_vSelectCategory(ETaskCategory::All);
    QTableWidget* table = page->fn_pTaskList();
    // Showing the page and selecting All fills the table at once, without a tick.
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, CProgressDlg::NAME)->text(), "影片一");
    EXPECT_EQ(table->item(0, CProgressDlg::PROGRESS)->text(), "42.50%");
    EXPECT_EQ(table->item(0, 5)->text(), "2.05");
    EXPECT_EQ(table->item(1, 6)->text(), "0.51");
    // The page follows the table on every fifth tick of the panel.
    m_pEngine->cTasks.vTasks.pop_back();
    m_pEngine->cTasks.vPublications.clear();
    // Ticks until the count is one short of a multiple of TRANSFER_REFRESH_TICKS (4 if that value
    // is 5). The next tick then reaches the multiple and refreshes the table.
    while (m_pPanel->fn_nTickCount() % TRANSFER_REFRESH_TICKS != TRANSFER_REFRESH_TICKS - 1)
        m_pPanel->fn_vOnTick();
    EXPECT_EQ(table->rowCount(), 2);
    m_pPanel->fn_vOnTick();
    EXPECT_EQ(table->rowCount(), 1);
    // The engine's own refresh reaches the page at once.
    m_pEngine->cTasks.fn_vAdd("影片三", TaskState::Downloading, 1, 0);
    // RefreshTaskLists updates the table at once, whatever the tick count is.
    m_pPanel->RefreshTaskLists();
    EXPECT_EQ(table->rowCount(), 2);
}

TEST_F(ClientPanel, SecondLaunchLinkReachesTheRunningWindow) {
    CTestTempDir runtime;
    // A fresh runtime folder makes this the first instance; its receiver hands each text it gets
    // to the panel.
    CSingleInstance instance(runtime.fn_sPath());
    ASSERT_EQ(instance.fn_eClaim(), InstanceClaim::First);
    instance.fn_vSetReceiver(
        [this](const std::string& text) { m_pPanel->fn_vReceiveCommandLine(text); });
    const std::string socket = instance.fn_sSocketPath();
    const std::string quoted = std::string("\"") + VOD_LINK + "\"";
    // The second launch runs on another thread so that this thread's event loop, pumped by
    // fn_bWaitUntil, can serve the socket. The hand-over gives up after 5 seconds.
    std::future<HandOverResult> launch = std::async(std::launch::async, [socket, quoted] {
        return fn_eHandOverCommandLine(socket, quoted, std::chrono::milliseconds(5000));
    });
    ASSERT_TRUE(fn_bWaitUntil([this] { return !m_pEngine->vCommandLines.empty(); }, PANEL_WAIT_MS));
    // get() is only called after the engine has seen the line, so it does not block the event loop
    // that serves the socket.
    EXPECT_EQ(launch.get(), HandOverResult::HandedOver);
    // The engine side opens the text as it came, quotes included.
    EXPECT_EQ(m_pEngine->vCommandLines, std::vector<std::string>{quoted});
}

TEST_F(ClientPanel, CommandLinesReachTheEngineSideOnceAndCut) {
    // "/media/" (7) + 600 + ".rm" (3) is 610 characters; the engine side gets only the first 520.
    const std::string longLine = "/media/" + std::string(600, 'a') + ".rm";
    struct Case {
        std::string sLine;
        std::string sOpened;
    };
    const Case cases[] = {
        {VOD_LINK, VOD_LINK},
        {"\"/media/clip.rm\"", "\"/media/clip.rm\""},
        {longLine, longLine.substr(0, 520)},
    };
    for (const Case& c : cases) {
        // Clears the engine's recorded calls, so each case sees only its own line.
        m_pEngine->fn_vForget();
        m_pPanel->fn_vReceiveCommandLine(c.sLine);
        // The panel's saved command line empties once it is handed on, so the test waits for that
        // instead of a fixed delay.
        ASSERT_TRUE(fn_bWaitUntil([this] { return m_pPanel->fn_sSavedCommandLine().empty(); },
                                  PANEL_WAIT_MS));
        EXPECT_EQ(m_pEngine->vCommandLines, std::vector<std::string>{c.sOpened}) << c.sLine;
    }
    // An empty line opens nothing.
    m_pEngine->fn_vForget();
    m_pPanel->fn_vReceiveCommandLine("");
    ASSERT_TRUE(!fn_bWaitUntil([] { return false; }, 50));
    EXPECT_TRUE(m_pEngine->vCommandLines.empty());
}

TEST_F(ClientPanel, TypedLinksGoToTheEngineSideAndStreamAddressesToThePlayer) {
    // An lkvod link goes to the engine side as a command line.
    m_pPanel->fn_vOpenLink(QString::fromUtf8(VOD_LINK));
    ASSERT_TRUE(fn_bWaitUntil([this] { return !m_pEngine->vCommandLines.empty(); }, PANEL_WAIT_MS));
    EXPECT_EQ(m_pEngine->vCommandLines, std::vector<std::string>{VOD_LINK});
    // A stream address is trimmed of spaces, accepted with an upper-case scheme, played directly,
    // and switches to the player page.
    m_pPanel->fn_vOpenLink("  HTTP://127.0.0.1:1/live  ");
    EXPECT_EQ(m_pEngine->cBridge.vPlayedFiles, std::vector<std::string>{"HTTP://127.0.0.1:1/live"});
    EXPECT_EQ(m_pPanel->fn_ePage(), PanelPage::Player);
}

TEST_F(ClientPanel, EnterTogglesFullScreenOnlyOnThePlayerPage) {
    COpalPlayer* player = m_pPanel->fn_pPlayerPage()->fn_pPlayer();
    m_pPanel->fn_vShowPage(PanelPage::Home);
    // On the home page Return does not touch the player's full screen.
    QTest::keyClick(m_pPanel.get(), Qt::Key_Return);
    EXPECT_FALSE(player->fn_bFullScreen());
    m_pPanel->fn_vShowPage(PanelPage::Player);
    QTest::keyClick(m_pPanel.get(), Qt::Key_Return);
    EXPECT_TRUE(player->fn_bFullScreen());
    // Escape leaves full screen again.
    QTest::keyClick(m_pPanel.get(), Qt::Key_Escape);
    EXPECT_FALSE(player->fn_bFullScreen());
}

TEST_F(ClientPanel, AdTextIsReplacedWithoutRestartingTheScroll) {
    CADWnd* strip = m_pPanel->fn_pAdStrip();
    // The text shown before any server information arrives.
    EXPECT_EQ(strip->fn_sText(), "Larkspur 1.33.17.211 无法获取服务器信息，请检查网络状况");
    ASSERT_TRUE(!fn_bWaitUntil([] { return false; }, 50));
    // Two steps move the offset off its start, so a restart of the scroll would show in the
    // offset.
    strip->fn_vStep();
    strip->fn_vStep();
    const int offset = strip->fn_nOffset();
    m_pPanel->fn_vSetAdText("新的广告");
    EXPECT_EQ(strip->fn_sText(), "新的广告");
    EXPECT_EQ(strip->fn_nOffset(), offset);
    // The text width is measured again for the new text with the strip's own font.
    EXPECT_EQ(strip->fn_nTextWidth(), strip->fontMetrics().horizontalAdvance("新的广告"));
}

TEST_F(ClientPanel, AdScrollPausesWhileThePanelIsHidden) {
    CADWnd* strip = m_pPanel->fn_pAdStrip();
    // The scroll only starts some time after the panel is shown, so the test waits for it.
    ASSERT_TRUE(fn_bWaitUntil([strip] { return strip->fn_bScrolling(); }, PANEL_WAIT_MS));
    m_pPanel->hide();
    EXPECT_FALSE(strip->fn_bScrolling());
    const int offset = strip->fn_nOffset();
    m_pPanel->show();
    EXPECT_TRUE(strip->fn_bScrolling());
    // Hiding pauses the scroll and showing resumes it at the same offset.
    EXPECT_EQ(strip->fn_nOffset(), offset); // it goes on where it stopped
}

TEST_F(ClientPanel, LoopSettingsReachTheEngineSideWhenChanged) {
    CSettingDlg* page = m_pPanel->fn_pSettingsPage();
    // Category 3's rows are found by their description text, not by row number.
    page->fn_vSelectCategory(3);
    auto rowOf = [page](const char* description) {
        for (int r = 0; r < page->fn_pTable()->rowCount(); ++r)
            if (page->fn_pTable()->item(r, CSettingDlg::DESCRIPTION)->text() ==
                QString::fromUtf8(description))
                return r;
        return -1;
    };
    const int searchLoop = rowOf("循环播放当前搜索目录下的所有视音频文件");
    const int fileLoop = rowOf("循环播放当前选择的视音频文件");
    ASSERT_GE(searchLoop, 0);
    ASSERT_GE(fileLoop, 0);
    // Each click on the value cell moves the setting to its next value, as marked on each line.
    page->fn_vOnCellClicked(searchLoop, CSettingDlg::VALUE); // 顺序 -> 随机
    page->fn_vOnCellClicked(fileLoop, CSettingDlg::VALUE);   // 否 -> 是
    page->fn_vOnCellClicked(searchLoop, CSettingDlg::VALUE); // 随机 -> 不循环
    // One pair is sent per click. The bool follows the file-loop row, and the number changes from
    // 12 to 10 only on the second search-loop click.
    const std::vector<std::pair<bool, int32_t>> expected = {{false, 12}, {true, 12}, {true, 10}};
    EXPECT_EQ(m_pEngine->vLoopSettings, expected);
}

TEST_F(ClientPanel, LocalFilesFollowInTheSearchRecordsOrder) {
    // Two files under disk/, and a search record in the program folder that lists them in this
    // order.
    const std::string root = m_cFolder.fn_sPath() + "disk/";
    for (const char* name : {"1.avi", "2.avi"}) {
        ASSERT_TRUE(fn_bMakeParentFolders(root + name));
        fn_vWriteFile(root + name, "x");
    }
    fn_vWriteFile(m_cFolder.fn_sPath() + MEDIA_RECORD_NAME,
                  fn_sMediaRecordOf(root, 2, {"1.avi", "2.avi"}));
    // Next goes from 1 to 2 and wraps from 2 back to 1; with only two entries, the test expects
    // Random from 1 to give 2.
    EXPECT_EQ(m_pPanel->FindLocalFile(root + "1.avi", LocalFileOrder::Next), root + "2.avi");
    EXPECT_EQ(m_pPanel->FindLocalFile(root + "2.avi", LocalFileOrder::Next), root + "1.avi");
    EXPECT_EQ(m_pPanel->FindLocalFile(root + "1.avi", LocalFileOrder::Random), root + "2.avi");
    EXPECT_TRUE(m_cDialogs.vNotices.empty());
    // An unreadable record: nothing follows and the user is told.
    fn_vWriteFile(m_cFolder.fn_sPath() + MEDIA_RECORD_NAME, "broken");
    EXPECT_EQ(m_pPanel->FindLocalFile(root + "1.avi", LocalFileOrder::Next), std::nullopt);
    EXPECT_EQ(m_cDialogs.vNotices, std::vector<std::string>{"文件搜索：记录文件格式错误"});
}

TEST_F(ClientPanel, ProgramListsAreReadEvery30TicksAndWhenTheBridgeAsks) {
    // A reference, so later checks see the engine's current count.
    const int& reads = m_pEngine->cChannels.nListReads;
    const int before = reads;
    // The fixture starts at tick 0: 29 ticks leave the count unchanged, and the 30th causes one
    // read.
    for (int i = 0; i < 29; ++i)
        m_pPanel->fn_vOnTick();
    EXPECT_EQ(reads, before);
    m_pPanel->fn_vOnTick();
    EXPECT_EQ(reads, before + 1);
    // A direct request reads the lists at once, apart from the tick.
    m_pPanel->RefreshProgramLists();
    EXPECT_EQ(reads, before + 2);
}

TEST_F(ClientPanel, InformationBarKeepsTheLastNoticeOnOneLine) {
    EXPECT_TRUE(m_pPanel->fn_pInfoBar()->text().isEmpty());
    // The newline becomes a space on the information bar, and the same notice also reaches the
    // dialogs once.
    m_pPanel->Notify("\"新闻\"\n的种子文件下载完毕，开始播放。");
    EXPECT_EQ(m_pPanel->fn_pInfoBar()->text(), "\"新闻\" 的种子文件下载完毕，开始播放。");
    EXPECT_EQ(m_cDialogs.vNotices.size(), 1u);
    // The advertisement view loads html/adsample.htm from the program folder.
    EXPECT_EQ(m_pPanel->fn_pAdView()->fn_sPagePath(),
              QString::fromStdString(m_cFolder.fn_sPath() + "html/adsample.htm"));
}

TEST(AdWebView, ShowsTheProgramFoldersPageUnlessMissingOrTooLarge) {
    struct Case {
        const char* sName;
        std::optional<std::string> oPage; // none: no file
        const char* sShown;
    };
    // A page is shown as plain text with its tags dropped. A missing file, or one a single byte
    // over the limit, shows nothing. A file exactly at the limit is shown whole, so a null sShown
    // means only its length is checked.
    const Case cases[] = {
        {"page", std::string("<html><body><b>云雀</b> 新片</body></html>"), "云雀 新片"},
        {"missing", std::nullopt, ""},
        {"too large", std::string(AD_PAGE_MAX_BYTES + 1, 'a'), ""},
        {"largest shown", std::string(AD_PAGE_MAX_BYTES, 'b'), nullptr},
    };
    for (const Case& c : cases) {
        CTestTempDir folder;
        if (c.oPage) {
            ASSERT_TRUE(fn_bMakeParentFolders(folder.fn_sPath() + AD_PAGE_NAME));
            fn_vWriteFile(folder.fn_sPath() + AD_PAGE_NAME, *c.oPage);
        }
        CAdWebView view(folder.fn_sPath(), nullptr);
        if (c.sShown)
            EXPECT_EQ(view.toPlainText(), QString::fromUtf8(c.sShown)) << c.sName;
        else
            EXPECT_EQ(view.toPlainText().size(), static_cast<qsizetype>(AD_PAGE_MAX_BYTES))
                << c.sName;
        // The view keeps its fixed size whether or not a page was shown.
        EXPECT_EQ(view.size(), QSize(AD_VIEW_WIDTH, AD_VIEW_HEIGHT)) << c.sName;
    }
}

TEST_F(ClientPanel, AdScrollStopsWhileMinimisedOrWithoutText) {
    CADWnd* strip = m_pPanel->fn_pAdStrip();
    ASSERT_TRUE(fn_bWaitUntil([strip] { return strip->fn_bScrolling(); }, PANEL_WAIT_MS));
    struct Step {
        const char* sName;
        std::function<void()> fnDo;
        bool bScrolling;
    };
    const Step steps[] = {
        {"minimised", [this] { m_pPanel->setWindowState(Qt::WindowMinimized); }, false},
        {"restored", [this] { m_pPanel->setWindowState(Qt::WindowNoState); }, true},
        {"empty text", [this] { m_pPanel->fn_vSetAdText(QString()); }, false},
        {"new text", [this] { m_pPanel->fn_vSetAdText("新的广告"); }, true},
    };
    // Steps run in order, and each one waits for the scrolling state, since the change can arrive
    // through events.
    for (const Step& step : steps) {
        step.fnDo();
        EXPECT_TRUE(
            fn_bWaitUntil([&] { return strip->fn_bScrolling() == step.bScrolling; }, PANEL_WAIT_MS))
            << step.sName;
    }
}

TEST(AdScroll, MovesOnePixelAndWrapsAfterAWholeCopy) {
    struct Case {
        int offset, textWidth, next;
    };
    const Case cases[] = {
        {300, 100, 299}, {0, 100, -1}, {-123, 100, -124}, {-124, 100, 0}, // 100 + 25 gap
        {5, 0, 4},       {-24, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fn_nNextAdOffset(c.offset, c.textWidth), c.next)
            << c.offset << "/" << c.textWidth;
}

TEST(AdScroll, CopiesRepeatWithTheGapAcrossTheStrip) {
    // Copies start every textWidth + 25 pixels from the offset while they start inside the strip:
    // -50, 75, 200, and 325 is past 300. A copy ending at or left of 0, like the one at -100, is
    // left out. An offset at the strip width gives none.
    EXPECT_EQ(fn_vAdCopyEdges(-50, 100, 300), (std::vector<int>{-50, 75, 200}));
    EXPECT_EQ(fn_vAdCopyEdges(290, 100, 300), (std::vector<int>{290}));
    EXPECT_EQ(fn_vAdCopyEdges(-100, 100, 300), (std::vector<int>{25, 150, 275}));
    EXPECT_TRUE(fn_vAdCopyEdges(300, 100, 300).empty());
}

namespace {
// Pixels of the strip's picture in the text's colour (near white on the dark band).
int fn_nTextPixels(const QImage& image) {
    // Counts pixels whose red, green and blue are all above 200.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            count += colour.red() > 200 && colour.green() > 200 && colour.blue() > 200;
        }
    return count;
}
} // namespace

// The strip keeps its text as a picture: each new text must be drawn, not the old
// picture, and a text too wide to keep is still drawn.
TEST(AdStrip, DrawsEachNewTextAndOneTooWideToKeepAsAPicture) {
    CADWnd strip;
    // The strip is narrowed to 160 pixels.
    strip.resize(160, strip.height());
    strip.fn_vSetText("广告一");
    strip.fn_vStartScroll();
    for (int step = 0; step < 150; ++step) // the text's start near the left edge
        strip.fn_vStep();
    const QImage first = strip.grab().toImage();
    EXPECT_GT(fn_nTextPixels(first), 0);

    strip.fn_vSetText("新");
    const QImage second = strip.grab().toImage();
    EXPECT_GT(fn_nTextPixels(second), 0);
    // The second picture must differ from the first, so the new text was drawn.
    EXPECT_NE(first, second) << "the old text's picture is still shown";

    strip.fn_vSetText(QString());
    // An empty text draws no text pixels at all.
    EXPECT_EQ(fn_nTextPixels(strip.grab().toImage()), 0);

    // 2000 copies of one wide character exceed AD_IMAGE_MAX_PX, yet the text must still be drawn.
    strip.fn_vSetText(QString(2000, QChar(0x5E7F)));
    ASSERT_GT(strip.fn_nTextWidth(), AD_IMAGE_MAX_PX);
    EXPECT_GT(fn_nTextPixels(strip.grab().toImage()), 0);
}

TEST(PopupNotifier, StagesFollowTheFadeTimes) {
    // Fading in lasts from 0 to 499 ms, shown from 500 to 3499, and fading out from 3500 to 3999.
    // The notifier is hidden before 0 and from 4000 on.
    const std::pair<int, ENotifierStage> stages[] = {
        {-1, ENotifierStage::Hidden},      {0, ENotifierStage::FadingIn},
        {499, ENotifierStage::FadingIn},   {500, ENotifierStage::Shown},
        {3499, ENotifierStage::Shown},     {3500, ENotifierStage::FadingOut},
        {3999, ENotifierStage::FadingOut}, {4000, ENotifierStage::Hidden},
    };
    for (auto [ms, stage] : stages)
        EXPECT_EQ(CPopupNotifier::fn_eStageAt(ms), stage) << ms;
}

TEST(PopupNotifier, ShowingStartsTheFadeInAndAgainRestartsIt) {
    CPopupNotifier notifier;
    EXPECT_EQ(notifier.fn_eStage(), ENotifierStage::Hidden);
    notifier.fn_vShow("种子文件将从服务器下载");
    EXPECT_TRUE(notifier.isVisible());
    EXPECT_EQ(notifier.fn_eStage(), ENotifierStage::FadingIn);
    EXPECT_EQ(notifier.text(), "种子文件将从服务器下载");
    EXPECT_EQ(notifier.windowTitle(), "Larkspur通知");
    // A second show while fading in starts the fade-in again and takes the new text.
    notifier.fn_vShow("种子文件格式错误");
    EXPECT_EQ(notifier.fn_eStage(), ENotifierStage::FadingIn);
    EXPECT_EQ(notifier.text(), "种子文件格式错误");
}
} // namespace
