/*
 * Changes the panel's height by the gap between the video area's height and the height the video's
 * aspect needs at the area's width.
 */
#include "PanelFit.h"

#include <algorithm>
#include <cstdint>

PanelRect fn_cFitPanelToVideo(const PanelFitInput& in) {
    if (in.nAreaWidth <= 0 || in.nAreaHeight <= 0 || in.nVideoWidth <= 0 || in.nVideoHeight <= 0 ||
        in.cPanel.nWidth <= 0 || in.cPanel.nHeight <= 0)
        return in.cPanel;
    // Rounded to nearest: area 640 wide and video 1920x1080 give (691200+960)/1920 = 360, so a
    // 500-high panel with a 400-high area becomes 460, and centre y 350 puts nY at 120.
    int64_t wantedArea =
        (static_cast<int64_t>(in.nAreaWidth) * in.nVideoHeight + in.nVideoWidth / 2) /
        in.nVideoWidth;
    int64_t height = in.cPanel.nHeight + (wantedArea - in.nAreaHeight);
    // A video hundreds of times taller than wide must not ask for an absurd panel.
    constexpr int64_t kTallest = 1 << 15;
    height = std::clamp<int64_t>(height, std::max(in.nMinPanelHeight, 1), kTallest);
    PanelRect out = in.cPanel;
    out.nHeight = static_cast<int>(height);
    int centreY = in.cPanel.nY + in.cPanel.nHeight / 2;
    out.nY = std::max(centreY - out.nHeight / 2, in.nScreenTop);
    out.nX = std::max(in.cPanel.nX, in.nScreenLeft);
    return out;
}
