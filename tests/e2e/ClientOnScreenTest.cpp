// The desktop client's main panel on a virtual display, over the engine bridge on
// fake engines: it plays a generated clip opened as a command line, a picture of
// the screen shows the video and the Chinese tab captions, and a
// corrupt file, a missing file and a refused address each leave their error text
// while the panel keeps running and plays again afterwards.
#include "BridgeFakes.h"
#include "CBridgeClientEngine.h"
#include "CModuleVarRegistry.h"
#include "CModule_UI_ClientDlg.h"
#include "COpalPlayer.h"
#include "CPlayerDlg.h"
#include "CRecordingDialogs.h"
#include "PanelTestSupport.h"
#include "PlayerTestSupport.h"
#include "RmFixture.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <iostream>

namespace {

// The share of sampled pixels inside `area` for which `counts` holds.
double fn_dShare(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& counts) {
    int hits = 0;
    int sampled = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            ++sampled;
            if (counts(image.pixel(x, y)))
                ++hits;
        }
    }
    return sampled ? static_cast<double>(hits) / sampled : 0.0;
}

bool fn_bLit(QRgb pixel) {
    return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) > 48;
}

QRect fn_cOnScreen(const QWidget* widget, const QImage& shot) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()).intersected(shot.rect());
}

class ClientOnScreen : public ::testing::Test {
protected:
    ClientOnScreen() {
        const ClientDlgSetup setup = fn_cTestPanelSetup(
            m_cSettings, m_cDialogs, m_cFolder.fn_sPath(),
            [this](CIntfBridgePanel& panel) {
                auto engine =
                    std::make_unique<CBridgeClientEngine>(panel, std::make_unique<CFakeEngines>());
                engine->fn_vStart(fn_cClientBridgeOptions(m_cSettings, m_cFolder.fn_sPath()));
                m_pEngine = engine.get();
                return engine;
            },
            {EPlayerVideoOutput::OpenGlWindow, EPlayerAudioOutput::Discard});
        m_pPanel = std::make_unique<CModule_UI_ClientDlg>(setup);
        m_pPanel->move(0, 0);
        m_pPanel->resize(960, 680);
        m_pPanel->show();
    }
    ~ClientOnScreen() override {
        m_pPanel.reset();
        CModuleVarRegistry::fn_vRelease();
    }

    COpalPlayer* fn_pPlayer() const { return m_pPanel->fn_pPlayerPage()->fn_pPlayer(); }

    // Opens `line` as a launch's command line and waits until the clip plays.
    ::testing::AssertionResult fn_bPlays(const std::string& line) {
        m_pPanel->fn_vReceiveCommandLine(line);
        COpalPlayer* player = fn_pPlayer();
        if (!fn_bWaitUntil(
                [&] { return player->fn_sStatusLine() == "播放" && player->GetPositionMs() > 800; },
                30000))
            return ::testing::AssertionFailure()
                   << "status " << player->fn_sStatusLine().toStdString() << ", position "
                   << player->GetPositionMs();
        return ::testing::AssertionSuccess();
    }

    CTestTempDir m_cFolder;
    LarkspurSettings m_cSettings;
    CBridgeClientEngine* m_pEngine = nullptr; // owned by the panel
    CRecordingDialogs m_cDialogs;
    std::unique_ptr<CModule_UI_ClientDlg> m_pPanel;
};

TEST_F(ClientOnScreen, PlaysAClipAndTheScreenShowsVideoAndTabCaptions) {
    ASSERT_NE(fn_pPlayer(), nullptr) << "the player frame could not be made";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pPanel.get()));
    const std::string clip = m_cFolder.fn_sFile("client-on-screen.rm");
    ASSERT_TRUE(fn_bMakeRmFixture(clip, 4));
    ASSERT_TRUE(fn_bPlays(clip));
    EXPECT_EQ(m_pPanel->fn_ePage(), PanelPage::Player);
    EXPECT_EQ(m_pPanel->windowTitle().toStdString(), clip);

    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    const bool saved = shot.save(LARKSPUR_CLIENT_SCREENSHOT, "PNG");
    std::cout << "screenshot: " << LARKSPUR_CLIENT_SCREENSHOT << (saved ? "" : " (not saved)")
              << std::endl;

    const QRect video = fn_cOnScreen(fn_pPlayer()->fn_pVideoArea(), shot);
    ASSERT_GT(video.width() * video.height(), 100 * 100) << "video area too small";
    const double lit = fn_dShare(shot, video, fn_bLit);
    std::cout << "lit share of the video area: " << lit << std::endl;
    EXPECT_GT(lit, 0.5);

    // Each caption is drawn with a font that has its glyphs, and the button shows
    // text: some pixels differ clearly from the button's own background.
    for (int i = 0; i < CLIENT_PAGE_COUNT; ++i) {
        QPushButton* tab = m_pPanel->fn_pTabButton(static_cast<PanelPage>(i));
        const QString caption = tab->text();
        const QFontMetrics metrics(tab->font());
        for (QChar c : caption)
            EXPECT_TRUE(metrics.inFont(c)) << "no glyph for a character of tab " << i;
        const QRect area = fn_cOnScreen(tab, shot).adjusted(4, 4, -4, -4);
        const QRgb background = shot.pixel(area.topLeft());
        const double text = fn_dShare(shot, area, [background](QRgb pixel) {
            return std::abs(qGray(pixel) - qGray(background)) > 80;
        });
        std::cout << "tab " << i << " text share " << text << std::endl;
        EXPECT_GT(text, 0.01) << "tab " << i << " shows no text";
    }
}

TEST_F(ClientOnScreen, OpenErrorsShowTheirTextAndThePanelKeepsRunning) {
    ASSERT_NE(fn_pPlayer(), nullptr);
    const PlayerClips& clips = fn_cPlayerClips();
    struct Case {
        const char* sName;
        std::string sTarget;
        const char* sText;
    };
    const Case cases[] = {
        {"corrupt .rm", clips.sCorruptRm, "未知文件类型"},
        {"refused address", "http://127.0.0.1:" + std::to_string(fn_nRefusingPort()) + "/live",
         "找不到文件"},
    };
    for (const Case& c : cases) {
        // Addresses are opened as typed links, files as command lines.
        if (c.sTarget.rfind("http://", 0) == 0)
            m_pPanel->fn_vOpenLink(QString::fromStdString(c.sTarget));
        else
            m_pPanel->fn_vReceiveCommandLine(c.sTarget);
        EXPECT_TRUE(fn_bWaitUntil(
            [&] { return fn_pPlayer()->fn_sStatusLine() == QString::fromUtf8(c.sText); }, 20000))
            << c.sName << ": status " << fn_pPlayer()->fn_sStatusLine().toStdString();
        EXPECT_EQ(m_pPanel->fn_eRun(), EPanelRun::Running) << c.sName;
        EXPECT_TRUE(m_pPanel->isVisible()) << c.sName;
    }
    // A missing file never reaches the player from a command line (nothing to open);
    // dropped or chosen through the bridge, the player says it is not found.
    m_pEngine->fn_rBridge().PlayFile(m_cFolder.fn_sFile("missing.rm"));
    EXPECT_TRUE(
        fn_bWaitUntil([&] { return fn_pPlayer()->fn_sStatusLine() == "找不到文件"; }, 20000))
        << "status " << fn_pPlayer()->fn_sStatusLine().toStdString();
    EXPECT_TRUE(fn_bPlays(clips.sVideoRm)) << "the panel does not play after the errors";
}

} // namespace
