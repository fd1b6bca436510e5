/*
 * Forwards each control straight to the attached frame and does nothing while no frame is
 * attached; its only decision is whether an ended file plays again.
 */
#include "CLocalPlaybackBridge.h"

#include "CIntfPlayerFrame.h"

void CLocalPlaybackBridge::DetachPlayer() {
    if (m_pFrame)
        m_pFrame->StopMedia();
    m_pFrame = nullptr;
}

void CLocalPlaybackBridge::PlayPlayback() {
    if (m_pFrame)
        m_pFrame->PlayMedia();
}

void CLocalPlaybackBridge::PausePlayback() {
    if (m_pFrame)
        m_pFrame->PauseMedia();
}

void CLocalPlaybackBridge::StopPlayback() {
    if (m_pFrame)
        m_pFrame->StopMedia();
}

void CLocalPlaybackBridge::SeekPlayback(int64_t ms) {
    if (m_pFrame)
        m_pFrame->SeekMedia(ms);
}

// The path is ignored. The frame has already stopped and rewound the medium, so with RepeatFile
// PlayMedia plays the same file from the start; with Off playback stays stopped.
void CLocalPlaybackBridge::PlayNextLocalFile(const std::string&) {
    if (m_pFrame && m_eLoop == EFileLoop::RepeatFile)
        m_pFrame->PlayMedia();
}

void CLocalPlaybackBridge::PlayFile(const std::string& path) {
    if (!m_pFrame)
        return;
    // Closing first makes PlayMedia open the file afresh even when it is the path already loaded,
    // since SetMediaPath closes only on a changed path.
    m_pFrame->CloseAllMedia();
    m_pFrame->SetMediaTitle(path);
    m_pFrame->SetMediaPath(path);
    m_pFrame->PlayMedia();
}
