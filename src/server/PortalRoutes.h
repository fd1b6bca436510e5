// The portal's paths. Requests come in origin form ("/path") from browsers and in
// absolute form ("http://host:port/path") from the program client, which speaks
// HTTP/1.0 through no proxy; both name the same page.
#pragma once

#include "ProgServerFrames.h"

#include <string_view>

enum class PortalRoute {
    TEXT_AD,      // /ad/text_ad.txt
    PROGRAM_LIST, // /program_list_4_client.php
    TORRENT,      // /torrents/<40 hex digits>.torrent
    SPEED_REPORT, // /report_speed.php
    SEEDER_SPEED, // /seeder_uploadspeed.php
    UPDATE_INFO,  // /download/update_info.php
    HOME,         // /
    NONE,
};

// The route of a request path (without its query); `torrent` receives the id of a
// torrent route.
[[nodiscard]] PortalRoute fn_ePortalRoute(std::string_view path, ProgramId& torrent);

// The host (and port) an absolute-form path names, or empty.
std::string_view fn_sAbsoluteHost(std::string_view path);
