// Where the player page puts the frame and the channel drawer: the frame from x = 4
// to 206 pixels before the right edge over the full height, the 200-pixel drawer
// after it ending 62 pixels above the bottom; in full screen the frame alone fills
// the page.
#pragma once

#include "PanelFit.h"

enum class EPageScreen {
    Windowed,
    FullScreen,
};

struct PlayerPageLayout {
    PanelRect cFrame;
    PanelRect cDrawer; // empty in full screen
};

[[nodiscard]] PlayerPageLayout fn_cLayoutPlayerPage(int width, int height, EPageScreen screen);
