// A program link whose torrent is being fetched: the link, and the new file under
// "task_torrent/" the torrent is fetched into. The fetch worker owns it while it
// runs and posts it back to the panel whatever the fetch returned.
#pragma once

#include "PlayLinkRequest.h"

#include <string>

inline constexpr size_t FETCH_REQUEST_NAME_MAX = 99;
// The name as the arrival notification shows it.
inline constexpr size_t FETCHED_NAME_SHOWN_MAX = 198;

struct TorrentFetchRequest {
    PlayLinkRequest cLink; // name cut to FETCH_REQUEST_NAME_MAX bytes
    std::string sTorrentPath;
};
