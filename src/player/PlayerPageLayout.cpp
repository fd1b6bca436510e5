/*
 * Splits the page into the frame on the left and a fixed-width drawer on the right; in full screen
 * the frame gets the whole page.
 */
#include "PlayerPageLayout.h"

#include <algorithm>

namespace {
constexpr int kFrameLeft = 4;
constexpr int kDrawerFromRight = 206;
constexpr int kDrawerWidth = 200;
constexpr int kDrawerBottomGap = 62;
} // namespace

PlayerPageLayout fn_cLayoutPlayerPage(int width, int height, EPageScreen screen) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (screen == EPageScreen::FullScreen)
        return {{0, 0, width, height}, {}};
    // Width 1000 puts the drawer at 794, 200 wide. At width 100 the drawer's left edge clamps to
    // 4, which leaves the frame zero wide and the drawer 96 wide.
    int drawerLeft = std::max(width - kDrawerFromRight, kFrameLeft);
    PlayerPageLayout layout;
    layout.cFrame = {kFrameLeft, 0, drawerLeft - kFrameLeft, height};
    layout.cDrawer = {drawerLeft, 0, std::min(kDrawerWidth, width - drawerLeft),
                      std::max(height - kDrawerBottomGap, 0)};
    return layout;
}
