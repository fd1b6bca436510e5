/*
 * A playback state with no media behind it: a new path resets it, and the position grows only
 * while it plays.
 */
#include "CVirtualPlayerFrame.h"

void CVirtualPlayerFrame::SetMediaPath(const std::string& path) {
    // The same path again keeps the position and the status.
    if (path == m_sPath)
        return;
    m_sPath = path;
    CloseAllMedia();
}

void CVirtualPlayerFrame::StopMedia() {
    m_bPlaying = false;
    m_nPositionMs = 0;
}

void CVirtualPlayerFrame::CloseAllMedia() {
    StopMedia();
    m_sStatus.clear();
}

void CVirtualPlayerFrame::fn_vAdvance(int64_t ms) {
    if (m_bPlaying)
        m_nPositionMs += ms;
}
