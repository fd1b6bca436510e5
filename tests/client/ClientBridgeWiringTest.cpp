// The main panel over the engine bridge on fake engines: a second launch's program
// link becomes a fetched task that plays, fetcher texts reach the advertisement
// strip from another thread, and a panel whose engines did not start still plays
// local files and says why links do not open.
#include "BridgeFakes.h"
#include "CADWnd.h"
#include "CBridgeClientEngine.h"
#include "CChannelDrawer.h"
#include "CModuleVarRegistry.h"
#include "CModule_UI_ClientDlg.h"
#include "CRecordingDialogs.h"
#include "CSettingDlg.h"
#include "CSingleInstance.h"
#include "Folders.h"
#include "MediaRecordText.h"
#include "PanelTestSupport.h"
#include "PlayerTestSupport.h"
#include "SearchTestSupport.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "TransferPageModel.h"

#include <QAction>
#include <QMenu>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

using Strings = std::vector<std::string>;

namespace {
// Matches whole strings only, so a notice that merely contains `text` does not count.
bool fn_bHas(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class ClientBridgeWiring : public ::testing::Test {
protected:
    // The lambda runs during panel setup. It builds the fakes and the bridge engine and starts the
    // engine with options taken from the settings. Ownership passes to the bridge and then to the
    // panel, so only raw pointers are kept. startFails makes the fakes refuse to start the
    // engines.
    void fn_vMakePanel(bool startFails) {
        const ClientDlgSetup setup = fn_cTestPanelSetup(
            m_cSettings, m_cDialogs, m_cData.fn_sPath(),
            [this, startFails](CIntfBridgePanel& panel) {
                auto fakes = std::make_unique<CFakeEngines>();
                m_pFakes = fakes.get();
                m_pFakes->bStartFails = startFails;
                // Set to the same fake hash that the hand-over link in the first test names.
                m_pFakes->sFetchedTorrent = fn_sFakeHash("ab");
                // The trail belongs to the fixture, so it can still be read after the panel, and
                // with it the fakes, is destroyed.
                m_pFakes->pTrail = &m_cTrail;
                // The lists are copied when the panel is made, so a test must fill m_vVod and
                // m_vLive before calling fn_vMakePanel.
                m_pFakes->vVod = m_vVod;
                m_pFakes->vLive = m_vLive;
                auto engine = std::make_unique<CBridgeClientEngine>(panel, std::move(fakes));
                m_pEngine = engine.get();
                engine->fn_vStart(fn_cClientBridgeOptions(m_cSettings, m_cData.fn_sPath()));
                return engine;
            });
        m_pPanel = std::make_unique<CModule_UI_ClientDlg>(setup);
        m_pPanel->show();
    }
    // The panel is destroyed in the body, before the registry is released and while m_cTrail still
    // exists for the fakes' last calls.
    ~ClientBridgeWiring() override {
        m_pPanel.reset();
        CModuleVarRegistry::fn_vRelease();
    }

    CTestTempDir m_cData;
    LarkspurSettings m_cSettings;
    CRecordingDialogs m_cDialogs;
    // What the fake engines hold as program lists, and what they leave at the end.
    std::vector<ProgramCategory> m_vVod;
    std::vector<ProgramCategory> m_vLive;
    CFakeEngines::Trail m_cTrail;
    CFakeEngines* m_pFakes = nullptr;         // owned by the bridge
    CBridgeClientEngine* m_pEngine = nullptr; // owned by the panel
    std::unique_ptr<CModule_UI_ClientDlg> m_pPanel;
};

TEST_F(ClientBridgeWiring, HandedOverLinkIsFetchedAddedAndPlayed) {
    fn_vMakePanel(false);
    ASSERT_TRUE(m_pEngine->fn_rBridge().fn_bEnginesStarted());
    CTestTempDir runtime;
    // Claims single-instance ownership in a temporary runtime folder. Text handed over by a later
    // launch goes to the panel through the receiver.
    CSingleInstance instance(runtime.fn_sPath());
    ASSERT_EQ(instance.fn_eClaim(), InstanceClaim::First);
    instance.fn_vSetReceiver(
        [this](const std::string& text) { m_pPanel->fn_vReceiveCommandLine(text); });
    const std::string link =
        "lkvod://127.0.0.1:8080/t/" + fn_sFakeHash("ab") + ".torrent?name=新闻";
    const std::string socket = instance.fn_sSocketPath();
    // The hand-over runs on its own thread with a 5 s limit, so this thread can wait for the task
    // to appear meanwhile.
    std::future<HandOverResult> launch = std::async(std::launch::async, [socket, link] {
        return fn_eHandOverCommandLine(socket, link, std::chrono::milliseconds(5000));
    });
    ASSERT_TRUE(fn_bWaitUntil([this] { return m_pEngine->fn_rTaskTable().fn_nTaskCount() == 1; },
                              PANEL_WAIT_MS))
        << "notices: " << m_cDialogs.vNotices.size();
    EXPECT_EQ(launch.get(), HandOverResult::HandedOver);
    EXPECT_EQ(m_pFakes->sFetchedUrl, "http://127.0.0.1:8080/t/" + fn_sFakeHash("ab") + ".torrent");
    EXPECT_TRUE(fn_bHas(m_cDialogs.vNotices, "种子文件将从服务器下载"));
    EXPECT_TRUE(fn_bHas(m_cDialogs.vNotices, "\"新闻\"\n的种子文件下载完毕，开始播放。"));
    EXPECT_STREQ(fn_sTaskStateText(m_pEngine->fn_rTaskTable().fn_rTask(0).eState), "正在下载");
    // The fetched task plays in on-demand mode, and the panel moves to the player page.
    EXPECT_EQ(m_pEngine->fn_rBridge().fn_eMode(), PlayMode::VideoOnDemand);
    EXPECT_EQ(m_pPanel->fn_ePage(), PanelPage::Player);
}

TEST_F(ClientBridgeWiring, TextAdvertisementFromTheFetcherThreadReachesTheStrip) {
    fn_vMakePanel(false);
    // The text is posted from a thread that has already ended, so it can only reach the strip
    // later, which the wait allows for.
    std::thread fetcher([this] { m_pPanel->PostTextAdvertisement("今日新片上线"); });
    fetcher.join();
    ASSERT_TRUE(fn_bWaitUntil(
        [this] { return m_pPanel->fn_pAdStrip()->fn_sText() == QString("今日新片上线"); },
        PANEL_WAIT_MS));
}

TEST_F(ClientBridgeWiring, WithoutEnginesLocalFilesPlayAndLinksAreRefused) {
    fn_vMakePanel(true);
    ASSERT_FALSE(m_pEngine->fn_rBridge().fn_bEnginesStarted());
    const std::string link = "lkvod://127.0.0.1:8080/t/" + fn_sFakeHash("cd") + ".torrent?name=x";
    m_pPanel->fn_vReceiveCommandLine(link);
    ASSERT_TRUE(fn_bWaitUntil([this] { return !m_cDialogs.vNotices.empty(); }, PANEL_WAIT_MS));
    // Exactly one notice, and it is the refusal text; no fetch is reported.
    EXPECT_EQ(m_cDialogs.vNotices, std::vector<std::string>{LINK_REFUSED_TEXT});
    const std::string media = m_cData.fn_sWrite("clip.rm", std::string("x"));
    m_pPanel->fn_vReceiveCommandLine(media);
    // The saved command line becomes empty once the panel has handled the line, which marks
    // completion here and in the cases below.
    ASSERT_TRUE(
        fn_bWaitUntil([this] { return m_pPanel->fn_sSavedCommandLine().empty(); }, PANEL_WAIT_MS));
    EXPECT_EQ(m_pEngine->fn_rBridge().fn_eMode(), PlayMode::LocalFile);
    // A local file still plays without engines, and the window title becomes its path.
    EXPECT_EQ(m_pPanel->windowTitle().toStdString(), media);
}

TEST_F(ClientBridgeWiring, CommandLinesOpenLinksTorrentsAndFiles) {
    fn_vMakePanel(false);
    // The upper-case extension ".TORRENT" is still opened as a torrent.
    const std::string torrent = fn_sWriteFakeTorrent(m_cData.fn_sFile("film.TORRENT"), "ef");
    // Truncated bencoded data, so the torrent cannot be read.
    const std::string broken = m_cData.fn_sWrite("broken.torrent", std::string("d4:infod"));
    const std::string media = m_cData.fn_sWrite("clip.rm", std::string("x"));
    const std::string listedLink =
        "lkvod://127.0.0.1:8080/t/" + fn_sFakeHash("ef") + ".torrent?name=Film";
    struct Case {
        std::string sLine;
        size_t nTasks;
        const char* notice; // null: none
        PanelPage page;
        PlayMode eMode;
    };
    // The cases share one task table in order. The first open of the torrent adds it, the second
    // finds it already listed, and the broken file adds nothing. The link with that torrent's hash
    // then plays the existing task without adding one. The short link and the missing file change
    // nothing and stay on the home page.
    const Case cases[] = {
        {"lkvod://short?name=x", 0, nullptr, PanelPage::Home, PlayMode::LocalFile},
        {m_cData.fn_sFile("missing.rm"), 0, nullptr, PanelPage::Home, PlayMode::LocalFile},
        {"\"" + torrent + "\"", 1, "种子成功打开，\n已被添加到任务列表中", PanelPage::Transfers,
         PlayMode::LocalFile},
        {torrent, 1, "种子已在任务列表中", PanelPage::Transfers, PlayMode::LocalFile},
        {broken, 1, "种子文件格式不正确", PanelPage::Transfers, PlayMode::LocalFile},
        {listedLink, 1, nullptr, PanelPage::Player, PlayMode::VideoOnDemand},
        {"\"" + media + "\"", 1, nullptr, PanelPage::Player, PlayMode::LocalFile},
    };
    for (const Case& c : cases) {
        m_cDialogs.vNotices.clear();
        // Each case starts from the home page, so the expected page shows where that line alone
        // led.
        m_pPanel->fn_vShowPage(PanelPage::Home);
        m_pPanel->fn_vReceiveCommandLine(c.sLine);
        ASSERT_TRUE(fn_bWaitUntil([this] { return m_pPanel->fn_sSavedCommandLine().empty(); },
                                  PANEL_WAIT_MS));
        EXPECT_EQ(m_pEngine->fn_rTaskTable().fn_nTaskCount(), c.nTasks) << c.sLine;
        if (c.notice)
            EXPECT_EQ(m_cDialogs.vNotices, std::vector<std::string>{c.notice}) << c.sLine;
        else
            EXPECT_TRUE(m_cDialogs.vNotices.empty()) << c.sLine;
        EXPECT_EQ(m_pPanel->fn_ePage(), c.page) << c.sLine;
        EXPECT_EQ(m_pEngine->fn_rBridge().fn_eMode(), c.eMode) << c.sLine;
    }
}

TEST_F(ClientBridgeWiring, AnEndedLocalFileIsFollowedAsTheLoopSettingsSay) {
    fn_vMakePanel(false);
    const std::string root = m_cData.fn_sPath() + "disk/";
    for (const char* name : {"1.avi", "2.avi"}) {
        ASSERT_TRUE(fn_bMakeParentFolders(root + name));
        fn_vWriteFile(root + name, "x");
    }
    fn_vWriteFile(m_cData.fn_sPath() + MEDIA_RECORD_NAME,
                  fn_sMediaRecordOf(root, 2, {"1.avi", "2.avi"}));
    CSettingDlg* page = m_pPanel->fn_pSettingsPage();
    // Category 3 is chosen, and the search-loop row is found by its description rather than by its
    // position.
    page->fn_vSelectCategory(3);
    int searchLoop = -1;
    for (int r = 0; r < page->fn_pTable()->rowCount(); ++r)
        if (page->fn_pTable()->item(r, CSettingDlg::DESCRIPTION)->text() ==
            QString::fromUtf8("循环播放当前搜索目录下的所有视音频文件"))
            searchLoop = r;
    ASSERT_GE(searchLoop, 0);
    CEngineBridge& bridge = m_pEngine->fn_rBridge();
    struct Case {
        const char* sLoop; // the choice shown after the click
        const char* sAfterEnd;
    };
    // The start options had "SearchLoop" 11 (in order); each click moves one choice on.
    const Case cases[] = {{"随机", "2.avi"}, {"不循环", "1.avi"}, {"顺序", "2.avi"}};
    for (const Case& c : cases) {
        page->fn_vOnCellClicked(searchLoop, CSettingDlg::VALUE);
        ASSERT_EQ(page->fn_pTable()->item(searchLoop, CSettingDlg::VALUE)->text(),
                  QString::fromUtf8(c.sLoop));
        bridge.PlayFile(root + "1.avi");
        // Playing 1.avi and then reporting its end stands for the file finishing.
        bridge.PlayNextLocalFile(root + "1.avi");
        EXPECT_EQ(m_pPanel->windowTitle().toStdString(), root + c.sAfterEnd) << c.sLoop;
    }
}

TEST_F(ClientBridgeWiring, ExitStopsThePlaybackDeliversItsRecordsThenStopsTheEngines) {
    fn_vMakePanel(false);
    const std::string torrent = fn_sWriteFakeTorrent(m_cData.fn_sFile("film.torrent"), "e7");
    m_pPanel->fn_vReceiveCommandLine(torrent);
    ASSERT_TRUE(fn_bWaitUntil([this] { return m_pEngine->fn_rTaskTable().fn_nTaskCount() == 1; },
                              PANEL_WAIT_MS));
    // Playback must be in on-demand mode, so exiting has a playback to stop.
    m_pEngine->fn_rBridge().PlayTask(0);
    ASSERT_EQ(m_pEngine->fn_rBridge().fn_eMode(), PlayMode::VideoOnDemand);

    // The tray menu's "退出", then what main() does after the event loop: the
    // panel goes, and with it the engine side.
    QAction* exit = nullptr;
    for (QAction* action : m_pPanel->fn_pTrayMenu()->actions())
        if (action->text() == QString::fromUtf8("退出"))
            exit = action;
    ASSERT_NE(exit, nullptr);
    exit->trigger();
    // Destroying the panel also destroys the engine side it owns, as main() would after the event
    // loop.
    m_pPanel.reset();

    ASSERT_GE(m_cTrail.vCalls.size(), 2u);
    // The final contact follows vod_stop, and engine stop comes last. The counts below show each
    // happened only once.
    EXPECT_EQ(Strings(m_cTrail.vCalls.end() - 2, m_cTrail.vCalls.end()),
              (Strings{"final contact after vod_stop", "stop engines"}));
    EXPECT_EQ(std::count(m_cTrail.vCalls.begin(), m_cTrail.vCalls.end(), "stop engines"), 1);
    EXPECT_EQ(std::count(m_cTrail.vRecordNames.begin(), m_cTrail.vRecordNames.end(), "vod_stop"),
              1);
    // The final contact uses FINAL_CONTACT_LIMIT as its limit.
    EXPECT_EQ(m_cTrail.cContactLimit, FINAL_CONTACT_LIMIT);
}

TEST_F(ClientBridgeWiring, TheEnginesProgramListsFillThePlayerPageLists) {
    ProgramCategory films{"电影", {}};
    for (const char* name : {"新片一", "新片二"}) {
        ListedProgram program;
        fn_vSetProgramName(program.cRecord, name);
        films.vPrograms.push_back(program);
    }
    ProgramCategory news{"新闻频道", {}};
    // The live group reuses the first film's record, so its single entry shows that film's name.
    news.vPrograms.push_back(films.vPrograms.front());
    m_vVod = {films};
    m_vLive = {news};
    struct Case {
        const char* sName;
        bool bStartFails;
        std::vector<ChannelGroup> vVod;
        std::vector<ChannelGroup> vLive;
    };
    const Case cases[] = {
        {"engines run",
         false,
         {{CURRENT_TASK_GROUP_TITLE, {}}, {"电影", {"新片一", "新片二"}}},
         {{"新闻频道", {"新片一"}}}},
        {"no engines",
         true,
         {{CURRENT_TASK_GROUP_TITLE, {}}, {LISTS_PENDING_TITLE, {}}},
         {{LISTS_PENDING_TITLE, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        // Each case builds a fresh panel and, at its end, resets it and releases the registry, so
        // the next case starts clean.
        fn_vMakePanel(c.bStartFails);
        CChannelDrawer* drawer = m_pPanel->fn_pChannelDrawer();
        ASSERT_NE(drawer, nullptr);
        drawer->fn_vRefresh();
        // With engines running, the categories follow the empty current-torrent group. Without
        // engines, both lists show only the pending title.
        EXPECT_EQ(drawer->fn_pVodList()->fn_vGroups(), c.vVod);
        EXPECT_EQ(drawer->fn_pLiveList()->fn_vGroups(), c.vLive);
        m_pPanel.reset();
        CModuleVarRegistry::fn_vRelease();
    }
}

TEST(ClientBridgeOptions, SettingsBecomeTheEngineStartOptions) {
    // Default settings built from a host and the data folder.
    LarkspurSettings settings = fn_cDefaultSettings({"127.0.0.1", "/data/"});
    settings.sLFSPath = "/media/movies/";
    settings.sLiveTracker = "http://10.0.0.1:6969";
    settings.bFileLoop = true;
    settings.nSearchLoop = 12;
    const BridgeOptions options = fn_cClientBridgeOptions(settings, "/data/");
    EXPECT_EQ(options.sDataFolder, "/data/");
    EXPECT_EQ(options.sMediaFolder, "/media/movies/");
    EXPECT_EQ(options.sLiveTracker, "http://10.0.0.1:6969");
    EXPECT_TRUE(options.bFileLoop);
    EXPECT_EQ(options.nSearchLoop, 12);
    EXPECT_EQ(options.sTextAdUrl, "http://127.0.0.1/ad/text_ad.txt");
    EXPECT_FALSE(options.vModuleVars.empty());
    // The text advertisement comes from the update server's host and port.
    settings.sUpdateSvrUrl = "http://10.0.0.2:8080/download/update_info.php";
    EXPECT_EQ(fn_cClientBridgeOptions(settings, "/data/").sTextAdUrl,
              "http://10.0.0.2:8080/ad/text_ad.txt");
}

TEST(ClientBridgeOptions, TaskStatesHaveTheirTexts) {
    const std::pair<TaskState, const char*> texts[] = {
        {TaskState::Downloading, "正在下载"},
        {TaskState::DownloadStopped, "已停止下载"},
        {TaskState::Publishing, "正在发布"},
        {TaskState::PublishStopped, "已停止发布"},
    };
    // Each of the four states maps to its own text.
    for (auto [state, text] : texts)
        EXPECT_STREQ(fn_sTaskStateText(state), text);
}
} // namespace
