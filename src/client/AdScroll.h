// The scrolling of the text-advertisement strip: the text starts at the strip's
// right edge, moves one pixel left per step and repeats with a gap between copies;
// the start wraps once a whole copy (text and gap) has left on the left.
#pragma once

#include <vector>

inline constexpr int AD_SCROLL_STEP_MS = 40;
inline constexpr int AD_COPY_GAP_PX = 25;
inline constexpr int AD_TEXT_INSET_PX = 3;
// Widest text the strip keeps as a picture (a text sent by the server may be far wider).
inline constexpr int AD_IMAGE_MAX_PX = 8192;

// The left edge of the first copy after one step from `offset`.
[[nodiscard]] int fn_nNextAdOffset(int offset, int textWidth);

// The left edges of the copies that are (partly) inside a strip `stripWidth` wide.
[[nodiscard]] std::vector<int> fn_vAdCopyEdges(int offset, int textWidth, int stripWidth);
