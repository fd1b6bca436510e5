// The main panel on the real engines against a loopback program list page: the
// player page's on-demand and live lists show what the page lists.
#include "CBridgeClientEngine.h"
#include "CChannelDrawer.h"
#include "CModuleVarRegistry.h"
#include "CRecordingDialogs.h"
#include "LoopbackSockets.h"
#include "PanelTestSupport.h"
#include "PlayerTestSupport.h"
#include "ProgTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
// Walks the list's groups and returns the address of the first one whose title equals `title`, or
// null when no group has that title.
const ChannelGroup* fn_pGroup(const CChannelListBox& list, const std::string& title) {
    for (const ChannelGroup& group : list.fn_vGroups())
        if (group.sTitle == title)
            return &group;
    return nullptr;
}
} // namespace

// Serves a program list page from a temporary www folder through a loopback web server and starts
// a real client engine aimed at it. It then waits until the panel's lists drop their placeholder
// group and checks the groups and items the page produced.
TEST(ClientProgramLists, TheServedProgramListReachesThePlayerPageLists) {
    CTestTempDir data;
    pt::WebTestServer server;
    std::string error;
    const std::string www = data.fn_sFile("www");
    // create_directories returns false when nothing was created, so this also asserts that the www
    // folder is new.
    ASSERT_TRUE(std::filesystem::create_directories(www));
    ASSERT_TRUE(server.start(www, error)) << error;
    // The page is written only once the server runs, because its text is built from the server's
    // port.
    fn_vWriteFile(www + "/list.html", pt::programListPage(server.port()));

    LarkspurSettings settings;
    CRecordingDialogs dialogs;
    const ClientDlgSetup setup =
        fn_cTestPanelSetup(settings, dialogs, data.fn_sPath(), [&](CIntfBridgePanel& panel) {
            auto engine = std::make_unique<CBridgeClientEngine>(panel, nullptr);
            BridgeOptions options = fn_cClientBridgeOptions(settings, data.fn_sPath());
            // Module variable overrides given to the engine: the program list address points at
            // the served page.
            options.vModuleVars.emplace_back("PROGCLIENT:g_sPOPULAR_PROG_URL",
                                             server.url("/list.html"));
            // A port found free at this moment is used instead of a fixed listen port.
            options.vModuleVars.emplace_back("MAIN:g_nLISTEN_PORT",
                                             std::to_string(fn_nFreeLoopbackPort()));
            options.sTextAdUrl.clear();
            engine->fn_vStart(options);
            return engine;
        });
    {
        // The panel lives in its own block so it is destroyed before the module variable registry
        // is released at the end of the test.
        CModule_UI_ClientDlg panel(setup);
        CChannelDrawer* drawer = panel.fn_pChannelDrawer();
        ASSERT_NE(drawer, nullptr);
        CChannelListBox& vod = *drawer->fn_pVodList();
        CChannelListBox& live = *drawer->fn_pLiveList();
        drawer->fn_vRefresh();
        // Until the page arrives the lists show their placeholders.
        ASSERT_TRUE(fn_bWaitUntil(
            [&] {
                // Refreshing inside the poll makes each check look at lists rebuilt from the
                // engine's latest state, not at those from the first refresh.
                drawer->fn_vRefresh();
                return fn_pGroup(vod, LISTS_PENDING_TITLE) == nullptr;
            },
            PANEL_WAIT_MS))
            << "the program list page never reached the lists";
        // The current task group stays first, ahead of the groups taken from the page.
        EXPECT_EQ(vod.fn_vGroups().front().sTitle, CURRENT_TASK_GROUP_TITLE);
        const ChannelGroup* films = fn_pGroup(vod, "电影");
        ASSERT_NE(films, nullptr);
        EXPECT_EQ(films->vItems, (std::vector<std::string>{"天下无贼", "Second Film"}));
        const ChannelGroup* series = fn_pGroup(vod, "Series");
        ASSERT_NE(series, nullptr);
        EXPECT_EQ(series->vItems, std::vector<std::string>{"Episode 1"});
        const ChannelGroup* news = fn_pGroup(live, "新闻");
        ASSERT_NE(news, nullptr);
        EXPECT_EQ(news->vItems, std::vector<std::string>{"News Channel"});
        EXPECT_EQ(fn_pGroup(live, LISTS_PENDING_TITLE), nullptr);
        // At least one fetch is required, because the engine may ask for the page more than once.
        EXPECT_GE(server.requestCount("/list.html"), 1u);
    }
    // Releases the shared registry that the panel setup took through fn_pGet, after every user of
    // it is gone.
    CModuleVarRegistry::fn_vRelease();
}
