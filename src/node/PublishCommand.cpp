/*
 * Runs the publish command. It checks that MEDIA is a regular file and that a name was given, then
 * starts the node without a tracker and publishes the file. After that, once a second, it prints
 * the task's upload rate and neighbour count until a stop signal.
 */
#include "PublishCommand.h"

#include "CBTVODProtocol.h"
#include "CNodeBridge.h"
#include "InfoHash.h"
#include "NodeStatus.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

int fn_nRunPublish(const NodeOptions& options) {
    std::string media, name;
    const std::vector<std::string>& args = options.vArgs;
    for (size_t i = 0; i < args.size(); ++i) {
        // --name is taken once. A second --name, a trailing --name without a value, a second MEDIA
        // or any other option falls to the error branch.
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
    // The file check comes before any engine starts, so bad input exits 2 with nothing to tear
    // down.
    if (!std::filesystem::is_regular_file(media, error)) {
        std::fprintf(stderr, "larkspur-node: '%s' is not a file\n", media.c_str());
        return 2;
    }
    CNodeBridge node;
    std::string reason;
    if (!node.fn_bStart(true, "", reason)) {
        std::fprintf(stderr, "larkspur-node: %s\n", reason.c_str());
        return 1;
    }
    CEngineBridge& bridge = node.fn_rBridge();
    if (bridge.PublishMediaFile(media, name) != PublishResult::Published) {
        std::fprintf(stderr, "larkspur-node: '%s' could not be published\n", media.c_str());
        return 1;
    }
    // Takes the last task in the bridge's list as the published one and keeps its index and key
    // for the status loop.
    const size_t published = bridge.fn_nTaskCount() - 1;
    const BridgeTask& task = bridge.fn_rTask(published);
    const int32_t key = task.cInfo.nTaskKey;
    fn_vNodeStatus("publish " + fn_sHashToHex(task.cInfo.aInfoHash) + " " + task.sTorrentPath);
    while (!node.fn_bWaitForStop(1000)) {
        node.fn_vTick();
        bridge.RefreshStats();
        fn_vNodeStatus("publish up " + fn_sRate(bridge.fn_rTask(published).cStats.fUpRate) +
                       " peers " +
                       std::to_string(node.fn_rEngines().fn_pVod()->fn_nNeighbourCount(key)));
    }
    return 0;
}
