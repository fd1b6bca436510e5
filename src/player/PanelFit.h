// The panel size that gives the video area the video's aspect at the panel's
// current width.
#pragma once

struct PanelRect {
    int nX = 0;
    int nY = 0;
    int nWidth = 0;
    int nHeight = 0;
    bool operator==(const PanelRect&) const = default;
};

struct PanelFitInput {
    PanelRect cPanel;   // the panel's current rectangle
    int nAreaWidth = 0; // the video area inside it
    int nAreaHeight = 0;
    int nVideoWidth = 0; // the video's display size
    int nVideoHeight = 0;
    int nMinPanelHeight = 0;
    int nScreenLeft = 0; // the available screen's top-left corner
    int nScreenTop = 0;
};

// The panel keeps its width; its height changes by what the video area needs, not
// below the minimum; it stays centred on its old centre and is moved back on
// screen past the top or left edge. Unchanged when any size is not positive.
[[nodiscard]] PanelRect fn_cFitPanelToVideo(const PanelFitInput& input);
