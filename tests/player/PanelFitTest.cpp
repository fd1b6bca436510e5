/*
 * Tests the page geometry: fitting the player panel's height to the video aspect, and splitting
 * the player page into a video frame and a side drawer.
 */
#include "PanelFit.h"
#include "PlayerPageLayout.h"

#include <gtest/gtest.h>

// A named case: the input for fn_cFitPanelToVideo and the rectangle it must return.
struct FitCase {
    const char* sWhat;
    PanelFitInput cIn;
    PanelRect cOut;
};

TEST(PanelFit, KeepsWidthAndVideoAspect) {
    // E.g. the first case: the panel is 60 taller than its 480 video area; at width 650 a 4:3
    // video needs 487.5, landing as 488, so the panel becomes 548 high and grows 8 around its
    // centre, moving y from 100 to 96.
    const FitCase cases[] = {
        {"4:3 video in a wide area grows the panel",
         {{100, 100, 650, 540}, 650, 480, 320, 240, 200, 0, 0},
         {100, 96, 650, 548}},
        {"16:9 video shrinks it around the centre",
         {{100, 100, 640, 600}, 640, 480, 1280, 720, 200, 0, 0},
         {100, 160, 640, 480}},
        {"not below the minimum height",
         {{0, 300, 640, 500}, 640, 400, 1000, 100, 300, 0, 0},
         {0, 400, 640, 300}},
        {"moved back under the top edge",
         {{10, 20, 400, 300}, 400, 200, 1, 1, 100, 0, 0},
         {10, 0, 400, 500}},
        {"moved back right of the left edge",
         {{-50, 100, 400, 300}, 400, 300, 4, 3, 100, 0, 0},
         {0, 100, 400, 300}},
        {"screen corner not at the origin",
         {{0, 20, 400, 300}, 400, 200, 1, 1, 100, 64, 32},
         {64, 32, 400, 500}},
        {"an absurdly tall video is held",
         {{0, 0, 400, 300}, 400, 200, 1, 65535, 100, 0, 0},
         {0, 0, 400, 32768}},
        {"unknown video size leaves the panel",
         {{5, 6, 400, 300}, 400, 200, 0, 240, 100, 0, 0},
         {5, 6, 400, 300}},
        {"empty area leaves the panel",
         {{5, 6, 400, 300}, 0, 0, 320, 240, 100, 0, 0},
         {5, 6, 400, 300}},
    };
    for (const FitCase& c : cases)
        EXPECT_EQ(fn_cFitPanelToVideo(c.cIn), c.cOut) << c.sWhat;
}

TEST(PlayerPageLayout, FrameAndDrawer) {
    // In a 1000x600 window the frame starts at x 4 and is 790 wide; the 200-wide drawer follows at
    // x 794 and is 538 high.
    PlayerPageLayout windowed = fn_cLayoutPlayerPage(1000, 600, EPageScreen::Windowed);
    EXPECT_EQ(windowed.cFrame, (PanelRect{4, 0, 790, 600}));
    EXPECT_EQ(windowed.cDrawer, (PanelRect{794, 0, 200, 538}));

    PlayerPageLayout full = fn_cLayoutPlayerPage(1000, 600, EPageScreen::FullScreen);
    EXPECT_EQ(full.cFrame, (PanelRect{0, 0, 1000, 600}));
    EXPECT_EQ(full.cDrawer, PanelRect{});

    // In a page too small for both, the frame width drops to 0 and the drawer takes the 96 that
    // remain, with zero height.
    PlayerPageLayout tiny = fn_cLayoutPlayerPage(100, 40, EPageScreen::Windowed);
    EXPECT_EQ(tiny.cFrame, (PanelRect{4, 0, 0, 40}));
    EXPECT_EQ(tiny.cDrawer, (PanelRect{4, 0, 96, 0}));
}
