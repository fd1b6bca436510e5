// Under a real (virtual) display: the frame renders a generated clip through
// OpenGL, and a picture of the screen shows video where the video area is.
#include "COpalPlayer.h"
#include "CPlayerHarnessWindow.h"
#include "PlayerTestSupport.h"
#include "RmFixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>

namespace {

// The share of sampled pixels inside `area` that are clearly not black.
double fn_dLitShare(const QImage& image, const QRect& area) {
    int lit = 0;
    int sampled = 0;
    // Every fourth pixel in each direction is sampled. A pixel counts as lit when its brightest
    // channel exceeds 48, so dark noise does not pass as video.
    for (int y = area.top(); y <= area.bottom(); y += 4) {
        for (int x = area.left(); x <= area.right(); x += 4) {
            QRgb pixel = image.pixel(x, y);
            ++sampled;
            if (std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) > 48)
                ++lit;
        }
    }
    // An empty area samples nothing and yields 0 instead of dividing by zero.
    return sampled ? static_cast<double>(lit) / sampled : 0.0;
}

} // namespace

// The clip is written first, and the window is placed at the screen origin and must be exposed
// before playback starts. The test then waits up to 30 s for the expected status text and a
// position past 800 ms, so video has been drawn before the screen is grabbed.
TEST(PlayerOnScreen, PlaysAFixtureAndTheScreenShowsTheVideo) {
    CTestTempDir folder;
    std::string clip = folder.fn_sFile("on-screen.rm");
    ASSERT_TRUE(fn_bMakeRmFixture(clip, 4));

    CPlayerHarnessWindow window({EPlayerVideoOutput::OpenGlWindow, EPlayerAudioOutput::Discard},
                                EFileLoop::Off);
    COpalPlayer* player = window.fn_pPlayer();
    ASSERT_NE(player, nullptr) << "the player frame could not be made";
    window.move(0, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.fn_vPlayFile(QString::fromStdString(clip));
    ASSERT_TRUE(fn_bWaitUntil(
        [&] { return player->fn_sStatusLine() == "播放" && player->GetPositionMs() > 800; }, 30000))
        << "status " << player->fn_sStatusLine().toStdString() << ", position "
        << player->GetPositionMs();
    EXPECT_EQ(window.windowTitle().toStdString(), clip);

    // Window id 0 grabs the whole screen. The video widget's global rectangle is then cut to the
    // picture's bounds so sampling never leaves the image.
    QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    bool saved = shot.save(LARKSPUR_SCREENSHOT, "PNG");
    std::cout << "screenshot: " << LARKSPUR_SCREENSHOT << (saved ? "" : " (not saved)")
              << std::endl;
    QWidget* video = player->fn_pVideoArea();
    QRect area = QRect(video->mapToGlobal(QPoint(0, 0)), video->size()).intersected(shot.rect());
    // The visible video area must exceed 10000 pixels, and more than half of its samples must be
    // lit.
    ASSERT_GT(area.width() * area.height(), 100 * 100) << "video area too small";
    double share = fn_dLitShare(shot, area);
    std::cout << "lit share of the video area: " << share << std::endl;
    EXPECT_GT(share, 0.5);
}
