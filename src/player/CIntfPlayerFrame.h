// The player frame as the engine bridge drives it. The desktop frame (COpalPlayer)
// and the headless node's virtual player both implement it; the bridge sees nothing
// else of them. Free of Qt and of the media library on purpose.
#pragma once

#include <cstdint>
#include <string>

struct PositionAndDuration {
    int64_t nPositionMs = 0;
    int64_t nDurationMs = 0;
};

class CIntfPlayerFrame {
public:
    virtual ~CIntfPlayerFrame() = default;

    // Stores a path or URL when it differs from the current one, marks it new and
    // closes whatever is open.
    virtual void SetMediaPath(const std::string& path) = 0;
    // Opens the current path when nothing (or another path) is open, else resumes.
    virtual void PlayMedia() = 0;
    virtual void PauseMedia() = 0;
    // Stops and rewinds; the media stays open.
    virtual void StopMedia() = 0;
    // Closes the media, clears the status text and resets the seek bar.
    virtual void CloseAllMedia() = 0;
    virtual void SeekMedia(int64_t ms) = 0;
    // The seek bar's position while media is loaded (after a seek already the
    // target), else 0.
    [[nodiscard]] virtual int64_t GetPositionMs() const = 0;
    [[nodiscard]] virtual PositionAndDuration GetPositionAndDuration() const = 0;

    // The bridge's line under the video (buffering and speed texts of the network
    // modes); shown in place of the frame's own play-state text while not empty.
    virtual void SetStatusText(const std::string& text) = 0;
    // A message shown for `ms` milliseconds before anything else.
    virtual void ShowTemporaryMessage(const std::string& text, int64_t ms) = 0;
    // The media title for the panel's caption, set with every path change.
    virtual void SetMediaTitle(const std::string& title) = 0;
};
