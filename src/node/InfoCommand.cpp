/*
 * Loads one torrent through the tracker engine's own loader and prints its hash, name, sizes,
 * files and trackers to standard output. Errors go to the diagnostics channel.
 */
#include "InfoCommand.h"

#include "CTrackerProtocol.h"
#include "Diagnostics.h"
#include "InfoHash.h"

#include <cstdio>

int fn_nRunInfo(const NodeOptions& options) {
    // Exactly one argument is accepted; none or several give exit status 2 before anything is
    // loaded.
    if (options.vArgs.size() != 1) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-node: info wants one TORRENT argument\n");
        return 2;
    }
    const std::string& path = options.vArgs[0];
    CTrackerProtocol tracker;
    BTVODTaskInfo info;
    std::string error;
    if (!tracker.fn_bLoadTaskInfo(path, info, &error)) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-node: cannot load '%s': %s\n", path.c_str(),
                      error.c_str());
        return 2;
    }
    // The info hash comes first, in hex on its own line.
    std::printf("%s\nname: %s\n", fn_sHashToHex(info.aInfoHash).c_str(), info.sName.c_str());
    std::printf("piece length: %d\npieces: %d\ntotal length: %d\n", info.nPieceLength,
                info.nPieceCount, info.nTotalLength);
    for (const BTVODFileEntry& file : info.vFiles)
        std::printf("file: %d %s\n", file.nLength, file.sPath.c_str());
    for (const std::string& url : info.vTrackers)
        std::printf("tracker: %s\n", url.c_str());
    return 0;
}
