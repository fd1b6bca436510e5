#include "InfoCommand.h"

#include "CTrackerProtocol.h"

#include <cstdio>

int fn_nRunInfo(const NodeOptions& options) {
    if (options.vArgs.size() != 1) {
        std::fprintf(stderr, "larkspur-node: info wants one TORRENT argument\n");
        return 2;
    }
    const std::string& path = options.vArgs[0];
    CTrackerProtocol tracker;
    BTVODTaskInfo info;
    std::string error;
    if (!tracker.fn_bLoadTaskInfo(path, info, &error)) {
        std::fprintf(stderr, "larkspur-node: cannot load '%s': %s\n", path.c_str(), error.c_str());
        return 2;
    }
    for (uint8_t b : info.aInfoHash)
        std::printf("%02x", b);
    std::printf("\nname: %s\n", info.sName.c_str());
    std::printf("piece length: %d\npieces: %d\ntotal length: %d\n", info.nPieceLength,
                info.nPieceCount, info.nTotalLength);
    for (const BTVODFileEntry& file : info.vFiles)
        std::printf("file: %d %s\n", file.nLength, file.sPath.c_str());
    for (const std::string& url : info.vTrackers)
        std::printf("tracker: %s\n", url.c_str());
    return 0;
}
