// The player frame on the media library (video and audio discarded), on the
// offscreen platform.
#include "COpalPlayer.h"
#include "CPlayerDlg.h"
#include "PlayerTestSupport.h"

#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Frames are made with video and audio output discarded, so clips decode and advance without being
// drawn or heard.
constexpr PlayerFrameOptions kDiscard{EPlayerVideoOutput::Discard, EPlayerAudioOutput::Discard};
// Upper bound for opening media and for the waits that depend on it.
constexpr int kOpenWaitMs = 20000;

// No session bus: the screen saver is not asked.
QDBusConnection fn_cNoBus() {
    // This connection is named but never opened, so it is not connected, and the frame finds no
    // bus to ask.
    return QDBusConnection(QStringLiteral("larkspur-no-bus"));
}

class PlayerFrameTest : public ::testing::Test {
protected:
    // The loop mode goes to the recording bridge, so PlayerFrameLoopTest can reuse this fixture
    // with RepeatFile.
    explicit PlayerFrameTest(EFileLoop loop = EFileLoop::Off) : m_cBridge(loop) {}

    // The bridge is attached to the frame and watches its status before anything plays. The frame
    // is shown at 640x480 because the layout and fitting checks measure the visible widgets.
    void SetUp() override {
        m_pPlayer = COpalPlayer::fn_pCreate(&m_cBridge, kDiscard, nullptr, fn_cNoBus());
        ASSERT_TRUE(m_pPlayer);
        m_cBridge.AttachPlayer(m_pPlayer.get());
        m_cBridge.fn_vWatchStatusOf(m_pPlayer.get());
        m_pPlayer->resize(640, 480);
        m_pPlayer->show();
    }

    // Polls the status line until it equals text or ms runs out. On a timeout it adds a failure
    // naming the last status seen, and it returns the outcome so callers can also assert on it.
    [[nodiscard]] bool fn_bWaitStatus(const QString& text, int ms = kOpenWaitMs) {
        bool reached = fn_bWaitUntil([&] { return m_pPlayer->fn_sStatusLine() == text; }, ms);
        if (!reached)
            ADD_FAILURE() << "status stayed " << m_pPlayer->fn_sStatusLine().toStdString()
                          << ", wanted " << text.toStdString();
        return reached;
    }

    // The tests compare this page's object name: videoArea for video, audioOnlyPicture for sound
    // only.
    [[nodiscard]] QWidget* fn_pShownInVideoStack() const {
        return m_pPlayer->findChild<QStackedWidget*>("videoStack")->currentWidget();
    }

    [[nodiscard]] QPushButton* fn_pButton(const char* name) const {
        return m_pPlayer->findChild<QPushButton*>(name);
    }

    CRecordingBridge m_cBridge; // outlives the frame
    // Members are destroyed in reverse declaration order, so the frame goes before the bridge it
    // points to.
    std::unique_ptr<COpalPlayer> m_pPlayer;
};

class PlayerFrameLoopTest : public PlayerFrameTest {
protected:
    PlayerFrameLoopTest() : PlayerFrameTest(EFileLoop::RepeatFile) {}
};

} // namespace

// A scheme in upper-case HTTP is still a network source and goes to the stream-control engine.
// fn_nRefusingPort gives a port that refuses connections, so opening ends with the same status a
// missing file gets, and the position stays 0.
TEST_F(PlayerFrameTest, CapitalHttpIsANetworkStreamAndARefusedLinkShowsItsText) {
    int port = fn_nRefusingPort();
    ASSERT_GT(port, 0);
    m_pPlayer->SetMediaPath("HTTP://127.0.0.1:" + std::to_string(port) + "/live");
    m_pPlayer->PlayMedia();
    EXPECT_EQ(m_pPlayer->fn_cModel().fn_cEngine().eEngine, EPlayerEngine::StreamControl);
    EXPECT_EQ(m_pPlayer->fn_cModel().fn_cEngine().eSource, EMediaSource::Network);
    EXPECT_EQ(m_pPlayer->fn_sStatusLine(), "打开文件...");
    // Nothing listens there: the refused link shows its text and the frame goes on.
    EXPECT_TRUE(fn_bWaitStatus("找不到文件"));
    EXPECT_EQ(m_pPlayer->GetPositionMs(), 0);
}

// The test server only captures the request head. Finding NSPlayer in it shows how the frame
// presents itself when opening this http address.
TEST_F(PlayerFrameTest, OwnLiveAddressIsRequestedAsAnMmsPlayer) {
    CRequestHeadCatcher server;
    ASSERT_GT(server.fn_nPort(), 0);
    m_pPlayer->SetMediaPath("http://127.0.0.1:" + std::to_string(server.fn_nPort()));
    m_pPlayer->PlayMedia();
    ASSERT_TRUE(fn_bWaitUntil([&] { return server.fn_bServed(); }, kOpenWaitMs));
    std::string head = server.fn_sHead();
    EXPECT_NE(head.find("NSPlayer"), std::string::npos) << head;
    // The server closed without an answer: an error text, and the frame goes on.
    EXPECT_TRUE(fn_bWaitUntil(
        [&] { return m_pPlayer->fn_cModel().fn_eLoadState() == EMediaLoadState::Closed; },
        kOpenWaitMs));
}

// The mp3 clip plays as a local source on the stream-control engine, and the video stack shows the
// audio-only picture. The pattern accepts 0 to 2 s played out of a 2 s total, since playback may
// already have moved on.
TEST_F(PlayerFrameTest, CapitalMp3PlaysOnTheStreamControlWithAPicture) {
    const PlayerClips& clips = fn_cPlayerClips();
    m_cBridge.PlayFile(clips.sAudioMp3);
    EXPECT_EQ(m_pPlayer->fn_cModel().fn_cEngine().eEngine, EPlayerEngine::StreamControl);
    EXPECT_EQ(m_pPlayer->fn_cModel().fn_cEngine().eSource, EMediaSource::Local);
    ASSERT_TRUE(fn_bWaitStatus("播放"));
    EXPECT_EQ(fn_pShownInVideoStack()->objectName(), "audioOnlyPicture");
    QRegularExpression time("^00:0[0-2] / 00:02$");
    EXPECT_TRUE(
        fn_bWaitUntil([&] { return time.match(m_pPlayer->fn_sTimeText()).hasMatch(); }, 5000))
        << m_pPlayer->fn_sTimeText().toStdString();
    EXPECT_EQ(m_pPlayer->fn_sMediaTitle().toStdString(), clips.sAudioMp3);
}

// The .rm clip goes to the graph engine. Its 2 s duration is accepted within 200 ms.
TEST_F(PlayerFrameTest, VideoClipTextsControlsAndFit) {
    const PlayerClips& clips = fn_cPlayerClips();
    m_cBridge.PlayFile(clips.sVideoRm);
    EXPECT_EQ(m_pPlayer->fn_cModel().fn_cEngine().eEngine, EPlayerEngine::Graph);
    EXPECT_EQ(m_pPlayer->fn_sStatusLine(), "打开文件...");
    ASSERT_TRUE(fn_bWaitStatus("播放"));
    EXPECT_EQ(fn_pShownInVideoStack()->objectName(), "videoArea");
    EXPECT_TRUE(fn_bWaitUntil([&] { return m_pPlayer->fn_sTimeText().endsWith(" / 00:02"); }, 5000))
        << m_pPlayer->fn_sTimeText().toStdString();
    EXPECT_NEAR(m_pPlayer->GetPositionAndDuration().nDurationMs, 2000, 200);

    // The panel (here the frame's own window) is fitted to the 4:3 video.
    QWidget* area = m_pPlayer->findChild<QStackedWidget*>("videoStack");
    // The 4:3 fit is checked as width × 3 against height × 4 with a slack of 8: 640x480 gives 1920
    // − 1920 = 0, and 640x482 gives 1920 − 1928 = −8, which still passes. The frame's own width
    // stays at 640.
    EXPECT_TRUE(
        fn_bWaitUntil([&] { return std::abs(area->width() * 3 - area->height() * 4) <= 8; }, 5000))
        << area->width() << "x" << area->height();
    EXPECT_EQ(m_pPlayer->width(), 640);

    // Each button changes the status line at once and also calls the bridge.
    fn_pButton("pauseButton")->click();
    EXPECT_TRUE(m_cBridge.fn_bCalled("pause"));
    EXPECT_EQ(m_pPlayer->fn_sStatusLine(), "暂停");
    m_pPlayer->SeekCurrent(1000);
    EXPECT_TRUE(m_cBridge.fn_bCalled("seek 1000"));
    EXPECT_EQ(m_pPlayer->GetPositionMs(), 1000); // already the target
    fn_pButton("stopButton")->click();
    EXPECT_TRUE(m_cBridge.fn_bCalled("stop"));
    EXPECT_EQ(m_pPlayer->fn_sStatusLine(), "停止");
    EXPECT_EQ(m_pPlayer->GetPositionMs(), 0);
    fn_pButton("playButton")->click();
    EXPECT_TRUE(m_cBridge.fn_bCalled("play"));
    EXPECT_EQ(m_pPlayer->fn_sStatusLine(), "播放");

    // Status text set from outside is shown exactly as given. Closing all media sets the position
    // to 0, and the status then settles on the expected text.
    m_pPlayer->SetStatusText("缓冲:50%...-");
    EXPECT_EQ(m_pPlayer->fn_sStatusLine(), "缓冲:50%...-");
    m_pPlayer->CloseAllMedia();
    EXPECT_EQ(m_pPlayer->GetPositionMs(), 0);
    EXPECT_TRUE(fn_bWaitStatus("就绪"));
}

// One frame is used for all the cases: after a missing path and a corrupt file have each shown
// their error text, a good clip still reaches the playing status.
TEST_F(PlayerFrameTest, OpenErrorsShowTheirTextsAndTheFrameGoesOn) {
    const PlayerClips& clips = fn_cPlayerClips();
    struct Case {
        std::string sPath;
        const char* sText;
    };
    const Case cases[] = {
        {"/no/such/folder/missing.rm", "找不到文件"},
        {clips.sCorruptRm, "未知文件类型"},
        {clips.sVideoRm, "播放"},
    };
    for (const Case& c : cases) {
        m_cBridge.PlayFile(c.sPath);
        EXPECT_TRUE(fn_bWaitStatus(QString::fromUtf8(c.sText))) << c.sPath;
    }
}

// The 2 s clip plays to its end. The bridge then records "next" with the path and the status it
// saw at that moment, which must already be the stopped text. The frame is stopped at position 0.
TEST_F(PlayerFrameTest, MediaEndStopsAndAsksTheBridgeForTheNextFile) {
    const PlayerClips& clips = fn_cPlayerClips();
    m_cBridge.PlayFile(clips.sVideoRm);
    ASSERT_TRUE(
        fn_bWaitUntil([&] { return m_cBridge.fn_bCalled("next " + clips.sVideoRm); }, kOpenWaitMs));
    EXPECT_EQ(m_cBridge.sStatusAtNext, "停止");
    EXPECT_EQ(m_pPlayer->fn_cModel().fn_ePlayback(), EPlaybackState::Stopped);
    EXPECT_EQ(m_pPlayer->GetPositionMs(), 0);
}

TEST_F(PlayerFrameLoopTest, FileLoopPlaysTheFileAgainFromTheStart) {
    const PlayerClips& clips = fn_cPlayerClips();
    m_cBridge.PlayFile(clips.sVideoRm);
    const std::string next = "next " + clips.sVideoRm;
    ASSERT_TRUE(fn_bWaitUntil([&] { return m_cBridge.fn_bCalled(next); }, kOpenWaitMs));
    EXPECT_EQ(m_pPlayer->fn_sStatusLine(), "播放");
    // Played again from the start, the 2 s clip takes more than a second to end again.
    QElapsedTimer again;
    again.start();
    ASSERT_TRUE(fn_bWaitUntil(
        [&] { return std::count(m_cBridge.vCalls.begin(), m_cBridge.vCalls.end(), next) == 2; },
        kOpenWaitMs));
    EXPECT_GT(again.elapsed(), 1200);
}

// The compact layout masks the frame to the video stack's rectangle. It is refused while the frame
// is maximised or in full screen, and leaving full screen ends it. The button's checked state
// follows each outcome.
TEST_F(PlayerFrameTest, CompactLayoutRefusedWhileFullScreenOrMaximised) {
    QPushButton* compact = fn_pButton("compactLayoutButton");
    ASSERT_NE(compact, nullptr);

    EXPECT_EQ(m_pPlayer->SetCompactLayout(true), ECompactLayoutResult::Applied);
    EXPECT_TRUE(compact->isChecked());
    EXPECT_FALSE(m_pPlayer->mask().isEmpty());
    EXPECT_EQ(m_pPlayer->mask().boundingRect().size(),
              m_pPlayer->findChild<QStackedWidget*>("videoStack")->size());
    compact->click();
    EXPECT_FALSE(m_pPlayer->fn_bCompactLayout());
    EXPECT_TRUE(m_pPlayer->mask().isEmpty());

    // While maximised, clicking the button is refused and leaves it unchecked.
    m_pPlayer->showMaximized();
    compact->click();
    EXPECT_FALSE(compact->isChecked());
    EXPECT_FALSE(m_pPlayer->fn_bCompactLayout());
    EXPECT_TRUE(m_pPlayer->mask().isEmpty());
    m_pPlayer->showNormal();

    m_pPlayer->SetFullScreen(true);
    EXPECT_EQ(m_pPlayer->SetCompactLayout(true), ECompactLayoutResult::Refused);
    EXPECT_FALSE(compact->isChecked());
    EXPECT_TRUE(m_pPlayer->mask().isEmpty());
    m_pPlayer->SetFullScreen(false);

    // Full screen shows the whole panel; leaving it ends the compact layout.
    EXPECT_EQ(m_pPlayer->SetCompactLayout(true), ECompactLayoutResult::Applied);
    m_pPlayer->SetFullScreen(true);
    EXPECT_TRUE(m_pPlayer->mask().isEmpty());
    m_pPlayer->SetFullScreen(false);
    EXPECT_FALSE(m_pPlayer->fn_bCompactLayout());
    EXPECT_FALSE(compact->isChecked());
    EXPECT_TRUE(m_pPlayer->mask().isEmpty());
}

// Return and Enter both toggle full screen, which hides the control bar. Escape leaves full screen
// even when sent to a child widget and restores the earlier geometry; when already windowed it
// does nothing.
TEST_F(PlayerFrameTest, EnterTogglesFullScreenAndEscapeLeavesIt) {
    QWidget* controls = m_pPlayer->findChild<QWidget*>("playerControlBar");
    QRect windowed = m_pPlayer->geometry();
    QTest::keyClick(m_pPlayer.get(), Qt::Key_Return);
    EXPECT_TRUE(m_pPlayer->fn_bFullScreen());
    EXPECT_TRUE(m_pPlayer->isFullScreen());
    EXPECT_FALSE(controls->isVisible());
    QTest::keyClick(m_pPlayer->fn_pVideoArea(), Qt::Key_Escape); // from a child
    EXPECT_FALSE(m_pPlayer->fn_bFullScreen());
    EXPECT_FALSE(m_pPlayer->isFullScreen());
    EXPECT_TRUE(controls->isVisible());
    EXPECT_EQ(m_pPlayer->geometry(), windowed);
    QTest::keyClick(m_pPlayer.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_pPlayer->fn_bFullScreen());
    QTest::keyClick(m_pPlayer.get(), Qt::Key_Enter);
    EXPECT_TRUE(m_pPlayer->fn_bFullScreen());
    QTest::keyClick(m_pPlayer.get(), Qt::Key_Enter);
    EXPECT_FALSE(m_pPlayer->fn_bFullScreen());
}

// In full screen a mouse move over the video area shows the control bar, which hides again by
// itself within 4 s.
TEST_F(PlayerFrameTest, ControlsComeBackOnMouseMoveInFullScreenAndHideAgain) {
    QWidget* controls = m_pPlayer->findChild<QWidget*>("playerControlBar");
    m_pPlayer->SetFullScreen(true);
    ASSERT_FALSE(controls->isVisible());
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), QPointF(20, 20), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pPlayer->fn_pVideoArea(), &move);
    EXPECT_TRUE(controls->isVisible());
    EXPECT_TRUE(fn_bWaitUntil([&] { return !controls->isVisible(); }, 4000));
}

// When several local files are dropped, only the first one is played. A drag carrying a non-file
// URL is not accepted, and dropping it adds no bridge call.
TEST_F(PlayerFrameTest, DroppedFilesPlayTheFirstOnly) {
    const PlayerClips& clips = fn_cPlayerClips();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(clips.sVideoRm)),
                   QUrl::fromLocalFile(QString::fromStdString(clips.sAudioMp3))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pPlayer.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pPlayer.get(), &drop);
    EXPECT_TRUE(m_cBridge.fn_bCalled("file " + clips.sVideoRm));
    EXPECT_FALSE(m_cBridge.fn_bCalled("file " + clips.sAudioMp3));
    EXPECT_EQ(m_pPlayer->fn_cModel().fn_sPath(), clips.sVideoRm);

    QMimeData link;
    link.setUrls({QUrl("http://127.0.0.1/a.rm")});
    QDragEnterEvent linkEnter(QPoint(10, 10), Qt::CopyAction, &link, Qt::LeftButton,
                              Qt::NoModifier);
    QCoreApplication::sendEvent(m_pPlayer.get(), &linkEnter);
    EXPECT_FALSE(linkEnter.isAccepted());
    size_t calls = m_cBridge.vCalls.size();
    QDropEvent linkDrop(QPointF(10, 10), Qt::CopyAction, &link, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pPlayer.get(), &linkDrop);
    EXPECT_EQ(m_cBridge.vCalls.size(), calls);
}

// The played volume is the setting held within 0..100, and muting gives 0: 150 plays as 100 and −4
// plays as 0.
TEST_F(PlayerFrameTest, VolumeFromTheSettings) {
    struct Case {
        int nVolume;
        bool bMuted;
        double dPlayed;
    };
    const Case cases[] = {{35, false, 35}, {35, true, 0}, {150, false, 100}, {-4, false, 0}};
    for (const Case& c : cases) {
        m_pPlayer->fn_vSetVolumeSettings(c.nVolume, c.bMuted);
        EXPECT_EQ(m_pPlayer->fn_oEngineVolume(), c.dPlayed) << c.nVolume << " " << c.bMuted;
    }
}

// The dialog attaches the bridge when it is built and detaches it when it is destroyed. At
// 1000x600 the frame spans x 4 to 794 and the drawer x 794 to 994, 538 high. In full screen the
// drawer is hidden and the frame covers the whole page.
TEST(CPlayerDlg, HostsTheFrameBesideTheDrawerPlace) {
    CRecordingBridge bridge;
    {
        CPlayerDlg page(&bridge, kDiscard, nullptr, fn_cNoBus());
        ASSERT_NE(page.fn_pPlayer(), nullptr);
        EXPECT_EQ(bridge.vCalls, (std::vector<std::string>{"attach"}));
        auto* drawer = new QWidget;
        page.fn_vSetChannelDrawer(drawer);
        page.resize(1000, 600);
        page.show();
        EXPECT_EQ(page.fn_pPlayer()->geometry(), QRect(4, 0, 790, 600));
        EXPECT_EQ(drawer->geometry(), QRect(794, 0, 200, 538));

        QTest::keyClick(&page, Qt::Key_Return);
        EXPECT_TRUE(page.fn_pPlayer()->fn_bFullScreen());
        EXPECT_FALSE(drawer->isVisible());
        EXPECT_EQ(page.fn_pPlayer()->geometry(), QRect(QPoint(0, 0), page.size()));
        QTest::keyClick(&page, Qt::Key_Escape);
        EXPECT_FALSE(page.fn_pPlayer()->fn_bFullScreen());
        EXPECT_TRUE(drawer->isVisible());
    }
    EXPECT_EQ(bridge.vCalls.back(), "detach");
}
