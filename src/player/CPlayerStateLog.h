// The player's status line on standard error, one diagnostics line each time it
// changes ("[   4.210] player state 播放"), so that scripts and tests can follow
// playback from outside the window. Called on every refresh of the frame; prints
// nothing while the line stays the same.
#pragma once

#include <functional>
#include <string>

enum class EStateLine {
    Printed,
    Unchanged,
};

// "[SECONDS] player state TEXT", seconds as the node's status lines show them.
[[nodiscard]] std::string fn_sPlayerStateLine(double seconds, const std::string& state);

class CPlayerStateLog {
public:
    using LineSink = std::function<void(const std::string& line)>;

    // Lines go to standard error through the diagnostics function.
    CPlayerStateLog();
    // Lines go to `sink` (without their line feed).
    explicit CPlayerStateLog(LineSink sink);

    // `state` is the status line shown now, `seconds` the time since the start.
    [[nodiscard]] EStateLine fn_eNote(const std::string& state, double seconds);
    [[nodiscard]] const std::string& fn_sLast() const { return m_sLast; }

private:
    LineSink m_fnSink;
    std::string m_sLast;
    bool m_bNoted = false;
};
