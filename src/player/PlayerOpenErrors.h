// The texts a failed open leaves in the status line, by the media library's error
// code (the values of mpv's mpv_error, which END_FILE reports).
#pragma once

#include <string>

// Where the path points, which tells a missing file from one that would not open.
enum class EOpenTarget {
    MissingLocalFile,
    PresentLocalFile,
    NetworkAddress,
};

[[nodiscard]] std::string fn_sOpenErrorText(int mediaError, EOpenTarget target);

// The target kind of a path: a URL (scheme "xxx://"), or a local file that is or
// is not present.
[[nodiscard]] EOpenTarget fn_eOpenTargetOf(const std::string& path);

// The text for an open request the media library would not take at all.
[[nodiscard]] std::string fn_sOpenRequestRefusedText();
