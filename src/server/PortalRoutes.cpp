#include "PortalRoutes.h"

#include "InfoHash.h"

namespace {
constexpr std::string_view ABSOLUTE_PREFIX = "http://";
constexpr std::string_view TORRENT_FOLDER = "/torrents/";
constexpr std::string_view TORRENT_SUFFIX = ".torrent";
} // namespace

std::string_view fn_sAbsoluteHost(std::string_view path) {
    if (!path.starts_with(ABSOLUTE_PREFIX))
        return {};
    path.remove_prefix(ABSOLUTE_PREFIX.size());
    return path.substr(0, path.find('/'));
}

PortalRoute fn_ePortalRoute(std::string_view path, ProgramId& torrent) {
    if (path.starts_with(ABSOLUTE_PREFIX)) {
        path.remove_prefix(ABSOLUTE_PREFIX.size() + fn_sAbsoluteHost(path).size());
        if (path.empty())
            path = "/";
    }
    static constexpr std::pair<std::string_view, PortalRoute> FIXED[] = {
        {"/ad/text_ad.txt", PortalRoute::TEXT_AD},
        {"/program_list_4_client.php", PortalRoute::PROGRAM_LIST},
        {"/report_speed.php", PortalRoute::SPEED_REPORT},
        {"/seeder_uploadspeed.php", PortalRoute::SEEDER_SPEED},
        {"/download/update_info.php", PortalRoute::UPDATE_INFO},
        {"/", PortalRoute::HOME},
    };
    for (const auto& [fixed, route] : FIXED) {
        if (path == fixed)
            return route;
    }
    // "/torrents/" is 10 bytes, the id 40 and ".torrent" 8, so a torrent path is exactly 58 bytes.
    if (path.starts_with(TORRENT_FOLDER) && path.ends_with(TORRENT_SUFFIX) &&
        path.size() == TORRENT_FOLDER.size() + 40 + TORRENT_SUFFIX.size() &&
        fn_bHexToHash(path.substr(TORRENT_FOLDER.size(), 40), torrent.data()))
        return PortalRoute::TORRENT;
    return PortalRoute::NONE;
}
