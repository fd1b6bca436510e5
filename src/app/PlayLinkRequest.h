// A request to play a program link: a video on demand by its torrent's info-hash
// (with the torrent's URL), or a live channel by its channel hash.
#pragma once

#include "ProgramRecord.h"

#include <array>
#include <cstdint>
#include <string>

struct PlayLinkRequest {
    ProgramKind eKind = PROGRAM_KIND_VOD;
    std::array<uint8_t, 20> aHash{};
    std::string sName;
    // Empty for a live channel.
    std::string sTorrentUrl;

    bool operator==(const PlayLinkRequest&) const = default;
};
