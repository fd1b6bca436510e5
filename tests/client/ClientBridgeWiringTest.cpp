// The main panel over the engine bridge on fake engines: a second launch's program
// link becomes a fetched task that plays, fetcher texts reach the advertisement
// strip from another thread, and a panel whose engines did not start still plays
// local files and says why links do not open.
#include "BridgeFakes.h"
#include "CADWnd.h"
#include "CBridgeClientEngine.h"
#include "CModuleVarRegistry.h"
#include "CModule_UI_ClientDlg.h"
#include "CRecordingDialogs.h"
#include "CSingleInstance.h"
#include "PanelTestSupport.h"
#include "PlayerTestSupport.h"
#include "TestTempDir.h"
#include "TransferPageModel.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {
bool fn_bHas(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class ClientBridgeWiring : public ::testing::Test {
protected:
    void fn_vMakePanel(bool startFails) {
        const ClientDlgSetup setup = fn_cTestPanelSetup(
            m_cSettings, m_cDialogs, m_cData.fn_sPath(),
            [this, startFails](CIntfBridgePanel& panel) {
                auto fakes = std::make_unique<CFakeEngines>();
                m_pFakes = fakes.get();
                m_pFakes->bStartFails = startFails;
                m_pFakes->sFetchedTorrent = fn_sFakeHash("ab");
                auto engine = std::make_unique<CBridgeClientEngine>(panel, std::move(fakes));
                m_pEngine = engine.get();
                engine->fn_vStart(fn_cClientBridgeOptions(m_cSettings, m_cData.fn_sPath()));
                return engine;
            });
        m_pPanel = std::make_unique<CModule_UI_ClientDlg>(setup);
        m_pPanel->show();
    }
    ~ClientBridgeWiring() override {
        m_pPanel.reset();
        CModuleVarRegistry::fn_vRelease();
    }

    CTestTempDir m_cData;
    LarkspurSettings m_cSettings;
    CRecordingDialogs m_cDialogs;
    CFakeEngines* m_pFakes = nullptr;         // owned by the bridge
    CBridgeClientEngine* m_pEngine = nullptr; // owned by the panel
    std::unique_ptr<CModule_UI_ClientDlg> m_pPanel;
};

TEST_F(ClientBridgeWiring, HandedOverLinkIsFetchedAddedAndPlayed) {
    fn_vMakePanel(false);
    ASSERT_TRUE(m_pEngine->fn_rBridge().fn_bEnginesStarted());
    CTestTempDir runtime;
    CSingleInstance instance(runtime.fn_sPath());
    ASSERT_EQ(instance.fn_eClaim(), InstanceClaim::First);
    instance.fn_vSetReceiver(
        [this](const std::string& text) { m_pPanel->fn_vReceiveCommandLine(text); });
    const std::string link =
        "lkvod://127.0.0.1:8080/t/" + fn_sFakeHash("ab") + ".torrent?name=新闻";
    const std::string socket = instance.fn_sSocketPath();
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
    EXPECT_EQ(m_pEngine->fn_rBridge().fn_eMode(), PlayMode::VideoOnDemand);
    EXPECT_EQ(m_pPanel->fn_ePage(), PanelPage::Player);
}

TEST_F(ClientBridgeWiring, TextAdvertisementFromTheFetcherThreadReachesTheStrip) {
    fn_vMakePanel(false);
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
    EXPECT_EQ(m_cDialogs.vNotices, std::vector<std::string>{LINK_REFUSED_TEXT});
    const std::string media = m_cData.fn_sWrite("clip.rm", std::string("x"));
    m_pPanel->fn_vReceiveCommandLine(media);
    ASSERT_TRUE(
        fn_bWaitUntil([this] { return m_pPanel->fn_sSavedCommandLine().empty(); }, PANEL_WAIT_MS));
    EXPECT_EQ(m_pEngine->fn_rBridge().fn_eMode(), PlayMode::LocalFile);
    EXPECT_EQ(m_pPanel->windowTitle().toStdString(), media);
}

TEST(ClientBridgeOptions, SettingsBecomeTheEngineStartOptions) {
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
}

TEST(ClientBridgeOptions, TaskStatesHaveTheirTexts) {
    const std::pair<TaskState, const char*> texts[] = {
        {TaskState::Downloading, "正在下载"},
        {TaskState::DownloadStopped, "已停止下载"},
        {TaskState::Publishing, "正在发布"},
        {TaskState::PublishStopped, "已停止发布"},
    };
    for (auto [state, text] : texts)
        EXPECT_STREQ(fn_sTaskStateText(state), text);
}
} // namespace
