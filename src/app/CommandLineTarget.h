// What a saved command line (of this launch or handed over by a second one) opens:
// a program link, a torrent file or a media file.
#pragma once

#include "PlayLinkRequest.h"

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view VOD_LINK_SCHEME = "lkvod://";
inline constexpr std::string_view LIVE_LINK_SCHEME = "lklive://";

// "lkvod://HOST/PATH/<40 hex digits>.torrent?KKKK=NAME": the first '?' must stand
// more than 56 characters after the start. The 40 characters ending 8 before the
// '?' are the info-hash; the name starts 6 characters after the '?'; the torrent
// URL is "http://" and the text between the scheme and the '?'.
[[nodiscard]] std::optional<PlayLinkRequest> fn_cParseVodLink(std::string_view text);

// "lklive://<40 hex digits>" and more, longer than 51 characters: characters 10 to
// 49 are the channel hash, the name runs from character 57 (empty when shorter).
[[nodiscard]] std::optional<PlayLinkRequest> fn_cParseLiveLink(std::string_view text);

enum class CommandLineTargetKind {
    Nothing,
    Link,
    TorrentFile,
    MediaFile,
};

struct CommandLineTarget {
    CommandLineTargetKind eKind = CommandLineTargetKind::Nothing;
    PlayLinkRequest cLink; // Link
    std::string sPath;     // TorrentFile, MediaFile
};

// The saved text with one leading and one trailing double quote dropped: a link;
// else a readable file whose text after its last '.' is "torrent" (any case) or any
// other extension. Anything else (a link without a usable '?', a name without '.',
// no such file) opens nothing.
[[nodiscard]] CommandLineTarget fn_cParseSavedCommandLine(std::string_view saved);
