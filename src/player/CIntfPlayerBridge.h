// What the player frame asks of the engine bridge: its play, pause, stop and seek
// controls go through the bridge, which decides by its play mode what happens; the
// end of a medium asks for a continuation; dropped files are played as local files.
// Free of Qt and of the media library on purpose.
#pragma once

#include <cstdint>
#include <string>

class CIntfPlayerFrame;

class CIntfPlayerBridge {
public:
    virtual ~CIntfPlayerBridge() = default;

    // The page hosting the frame attaches it when made and detaches it before it
    // goes; a detached bridge ends any wait, stops and forgets the frame.
    virtual void AttachPlayer(CIntfPlayerFrame* frame) = 0;
    virtual void DetachPlayer() = 0;

    // Targets of the frame's PlayCurrent, PauseCurrent, StopCurrent, SeekCurrent.
    virtual void PlayPlayback() = 0;
    virtual void PausePlayback() = 0;
    virtual void StopPlayback() = 0;
    virtual void SeekPlayback(int64_t ms) = 0;

    // Called after a medium ended and the frame stopped it, with the frame's path.
    virtual void PlayNextLocalFile(const std::string& path) = 0;
    // A local file the user chose or dropped.
    virtual void PlayFile(const std::string& path) = 0;
};
