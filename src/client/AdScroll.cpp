/*
 * Computes the scroll strip's positions, where one period is the text width plus the gap.
 */
#include "AdScroll.h"

#include <algorithm>

int fn_nNextAdOffset(int offset, int textWidth) {
    const int period = std::max(textWidth, 0) + AD_COPY_GAP_PX;
    int next = offset - 1;
    // For a width of 75 the period is 100: from an offset of -99 the next offset is -100, which
    // wraps to 0.
    if (next <= -period)
        next += period;
    return next;
}

std::vector<int> fn_vAdCopyEdges(int offset, int textWidth, int stripWidth) {
    std::vector<int> edges;
    const int period = std::max(textWidth, 0) + AD_COPY_GAP_PX;
    for (int x = offset; x < stripWidth; x += period) {
        // Copies that end at or left of 0 are skipped.
        if (x + textWidth > 0)
            edges.push_back(x);
    }
    return edges;
}
