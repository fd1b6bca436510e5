// Each page of the desktop client's main panel on a virtual display, over an engine
// side holding two transfer tasks (one with a peer) and a program list: the test
// switches to every page, takes a picture of the screen, writes it next to the
// test program and checks that the page's own widget is shown with its data and
// that the picture is not one flat colour.
#include "CBrowserDlg.h"
#include "CChannelDrawer.h"
#include "CModuleVarRegistry.h"
#include "CModule_UI_ClientDlg.h"
#include "CPlayerDlg.h"
#include "CProgressDlg.h"
#include "CRecordingDialogs.h"
#include "CRecordingEngine.h"
#include "CSettingDlg.h"
#include "PanelTestSupport.h"
#include "PlayerTestSupport.h"
#include "TestTempDir.h"

#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <iostream>
#include <set>

namespace {
// How many different colours the sampled pixels of `area` have (at most `enough`).
size_t fn_nColours(const QImage& image, const QRect& area, size_t enough) {
    std::set<QRgb> colours;
    for (int y = area.top(); y <= area.bottom() && colours.size() < enough; y += 3)
        for (int x = area.left(); x <= area.right() && colours.size() < enough; x += 3)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

QRect fn_cOnScreen(const QWidget* widget, const QImage& shot) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()).intersected(shot.rect());
}

ListedProgram fn_cProgram(const char* name, uint8_t id) {
    ListedProgram listed;
    fn_vSetProgramName(listed.cRecord, name);
    std::fill(std::begin(listed.cRecord.aId), std::end(listed.cRecord.aId), id);
    return listed;
}

class ClientPagesOnScreen : public ::testing::Test {
protected:
    ClientPagesOnScreen() {
        const ClientDlgSetup setup = fn_cTestPanelSetup(
            m_cSettings, m_cDialogs, m_cFolder.fn_sPath(), [this](CIntfBridgePanel&) {
                auto engine = std::make_unique<CRecordingEngine>();
                m_pEngine = engine.get();
                engine->cTasks.fn_vAdd("新闻联播.rmvb", TaskState::Downloading, 7340032, 37.5f,
                                       51200, 2048);
                engine->cTasks.fn_vAdd("纪录片.rm", TaskState::Publishing, 1048576, 100, 0, 4096);
                BTVODNeighbourStats peer;
                peer.fPercent = 80;
                peer.bOurs = true;
                peer.fDownRate = 51200;
                engine->cTasks.vTasks[0].cStats.mNeighbours[PeerAddress{"127.0.0.1", 6881}] = peer;
                engine->cChannels.vVod = {
                    {"电影", {fn_cProgram("大片", 1), fn_cProgram("老片", 2)}}};
                engine->cChannels.vLive = {{"卫视", {fn_cProgram("一台", 7)}}};
                return engine;
            });
        m_pPanel = std::make_unique<CModule_UI_ClientDlg>(setup);
        m_pPanel->move(0, 0);
        m_pPanel->resize(960, 680);
        m_pPanel->show();
    }
    ~ClientPagesOnScreen() override {
        m_pPanel.reset();
        CModuleVarRegistry::fn_vRelease();
    }

    CTestTempDir m_cFolder;
    LarkspurSettings m_cSettings;
    CRecordingEngine* m_pEngine = nullptr; // owned by the panel
    CRecordingDialogs m_cDialogs;
    std::unique_ptr<CModule_UI_ClientDlg> m_pPanel;
};

TEST_F(ClientPagesOnScreen, EveryPageShowsItsWidgetWithItsData) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pPanel.get(), 10000));
    CProgressDlg* transfers = m_pPanel->fn_pTaskPage();
    transfers->fn_vSelectCategory(ETaskCategory::All);
    transfers->fn_vOnTaskCellClicked(0, CProgressDlg::NAME);
    m_pPanel->fn_pChannelDrawer()->fn_pVodList()->fn_vOpenGroup(1);

    struct Page {
        PanelPage ePage;
        const char* sName;
        QWidget* pWidget; // the page's own widget that must be shown
        std::function<bool()> fnHasData;
    };
    const Page pages[] = {
        {PanelPage::Home, "home", m_pPanel->fn_pHomePage(), [] { return true; }},
        {PanelPage::Player, "player", m_pPanel->fn_pChannelDrawer(),
         [this] {
             // "当前种子中的节目", "电影" open with its two programs
             return m_pPanel->fn_pChannelDrawer()->fn_pVodList()->count() == 4;
         }},
        {PanelPage::Transfers, "transfers", transfers->fn_pTaskList(),
         [transfers] {
             return transfers->fn_pTaskList()->rowCount() == 2 &&
                    transfers->fn_pTaskList()->item(0, CProgressDlg::NAME)->text() ==
                        "新闻联播.rmvb" &&
                    transfers->fn_pPeerList()->rowCount() == 1;
         }},
        {PanelPage::Settings, "settings", m_pPanel->fn_pSettingsPage(),
         [this] { return m_pPanel->fn_pSettingsPage()->fn_pTable()->rowCount() > 0; }},
    };
    for (const Page& page : pages) {
        QTest::mouseClick(m_pPanel->fn_pTabButton(page.ePage), Qt::LeftButton);
        ASSERT_TRUE(fn_bWaitUntil([&] { return page.pWidget->isVisible(); }, PANEL_WAIT_MS))
            << page.sName;
        EXPECT_TRUE(page.fnHasData()) << page.sName;
        QTest::qWait(300); // let the page paint
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const std::string path =
            std::string(LARKSPUR_PAGES_SHOT_FOLDER) + "/client_page_" + page.sName + ".png";
        EXPECT_TRUE(shot.save(QString::fromStdString(path), "PNG")) << path;
        std::cout << "screenshot of the " << page.sName << " page: " << path << std::endl;
        const QRect area = fn_cOnScreen(page.pWidget, shot);
        ASSERT_FALSE(area.isEmpty()) << page.sName;
        const size_t colours = fn_nColours(shot, area, 64);
        std::cout << "  colours in its widget: " << colours << std::endl;
        EXPECT_GE(colours, 8u) << page.sName << ": the widget is (nearly) one flat colour";
        EXPECT_GE(fn_nColours(shot, fn_cOnScreen(m_pPanel.get(), shot), 64), 16u) << page.sName;
    }
}
} // namespace
