// A bridge for local files only: every control acts on the frame at once, as the
// engine bridge does in its local-file mode. Used where no engines run (the player
// harness) and as the plain behaviour the tests check the frame against.
#pragma once

#include "CIntfPlayerBridge.h"

enum class EFileLoop {
    Off,
    RepeatFile, // a file that ends is played again
};

class CLocalPlaybackBridge : public CIntfPlayerBridge {
public:
    explicit CLocalPlaybackBridge(EFileLoop loop = EFileLoop::Off) : m_eLoop(loop) {}

    void AttachPlayer(CIntfPlayerFrame* frame) override { m_pFrame = frame; }
    void DetachPlayer() override;

    void PlayPlayback() override;
    void PausePlayback() override;
    void StopPlayback() override;
    void SeekPlayback(int64_t ms) override;
    void PlayNextLocalFile(const std::string& path) override;
    void PlayFile(const std::string& path) override;

private:
    EFileLoop m_eLoop;
    CIntfPlayerFrame* m_pFrame = nullptr; // not owned; the page detaches it
};
