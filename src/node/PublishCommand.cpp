#include "PublishCommand.h"

#include "CBTVODProtocol.h"
#include "InfoHash.h"
#include "NodeEngines.h"
#include "NodeSignals.h"
#include "NodeStatus.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {
// A file name for the publication's torrent: letters, digits, '-', '_' and '.'
// kept, anything else (a path separator among them) made '_'.
std::string torrentName(const std::string& name) {
    std::string safe;
    for (unsigned char c : name) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        safe += keep ? static_cast<char>(c) : '_';
    }
    if (safe.empty() || safe[0] == '.')
        safe = "publication" + safe;
    return safe + ".torrent";
}
} // namespace

int fn_nRunPublish(const NodeOptions& options) {
    std::string media, name;
    const std::vector<std::string>& args = options.vArgs;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--name" && i + 1 < args.size() && name.empty()) {
            name = args[++i];
        } else if (args[i].rfind("--", 0) != 0 && media.empty()) {
            media = args[i];
        } else {
            std::fprintf(stderr, "larkspur-node: publish wants MEDIA --name NAME, not '%s'\n",
                         args[i].c_str());
            return 2;
        }
    }
    std::error_code error;
    if (media.empty() || name.empty()) {
        std::fprintf(stderr, "larkspur-node: publish wants MEDIA --name NAME\n");
        return 2;
    }
    if (!std::filesystem::is_regular_file(media, error)) {
        std::fprintf(stderr, "larkspur-node: '%s' is not a file\n", media.c_str());
        return 2;
    }
    CNodeSignals signals;
    CNodeEngines engines;
    std::string reason;
    if (!engines.fn_bStart(CNodeEngines::Needs{}, reason)) {
        std::fprintf(stderr, "larkspur-node: %s\n", reason.c_str());
        return 1;
    }
    const std::string torrentPath = engines.fn_sTorrentFolder() + torrentName(name);
    BTVODTaskInfo info;
    if (!engines.fn_rVod().fn_bPublishTask(media, name, torrentPath, info)) {
        std::fprintf(stderr, "larkspur-node: '%s' could not be published\n", media.c_str());
        return 1;
    }
    fn_vNodeStatus("publish " + fn_sHashToHex(info.aInfoHash) + " " + torrentPath);
    while (!CNodeSignals::fn_bStopAsked()) {
        CNodeSignals::fn_vSleep(1000);
        std::map<int32_t, double> up, down;
        engines.fn_rVod().fn_vTakeTraffic(up, down);
        fn_vNodeStatus("publish up " + fn_sRate(up[info.nTaskKey]) + " peers " +
                       std::to_string(engines.fn_rVod().fn_nNeighbourCount(info.nTaskKey)));
    }
    return 0;
}
