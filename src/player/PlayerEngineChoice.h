// Which of the frame's two engines plays a path, and the address the media library
// is given for it. Both engines run on the same media library; the choice decides
// which texts and behaviours of the frame apply.
#pragma once

#include <string>

enum class EPlayerEngine {
    Graph,         // local files: load states, refusals, seek-bar positions
    StreamControl, // network streams and some audio files: event texts, time texts
};

enum class EMediaSource {
    Local,
    Network,
};

struct PlayerEngineChoice {
    EPlayerEngine eEngine = EPlayerEngine::Graph;
    EMediaSource eSource = EMediaSource::Local;
};

// "mms://" and "http:/" openings (any case) are network streams on the stream
// control; a "wma", "mp3" or "wav" ending (any case) moves any path to it.
[[nodiscard]] PlayerEngineChoice fn_cChoosePlayerEngine(const std::string& path);

// Our own live stream server ("http://127.0.0.1:PORT...") answers only requests
// that carry "NSPlayer", which the media library's mmsh client sends: such an
// address is opened as "mmsh://127.0.0.1:PORT...". Every other path is unchanged.
[[nodiscard]] std::string fn_sMediaOpenAddress(const std::string& path);

// Whether a path names a still image the graph may run without a duration.
[[nodiscard]] bool fn_bIsStillImagePath(const std::string& path);
