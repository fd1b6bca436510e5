/*
 * Copies a loaded torrent's hash, piece geometry, name, files, tracker URLs and piece hashes into
 * a task descriptor. It first refuses an unloaded torrent, or one whose total length is above the
 * int32 maximum.
 */
#include "TaskInfoFromTorrent.h"

#include "ErrorOut.h"

#include <cstring>
#include <limits>

bool fn_bFillTaskInfo(const CTorrentInfo& torrent, BTVODTaskInfo& info, std::string* error) {
    if (!torrent.fn_bIsValid()) {
        return fn_bSetError(error, "the torrent is not loaded");
    }
    if (torrent.fn_nGetTotalLength() > std::numeric_limits<int32_t>::max()) {
        return fn_bSetError(error,
                            "the torrent's content is 2 GiB or larger, more than a task can hold");
    }
    std::memcpy(info.aInfoHash, torrent.fn_pGetInfoHash(), sizeof(info.aInfoHash));
    info.nPieceLength = static_cast<int32_t>(torrent.fn_nGetPieceLength());
    info.nPieceCount = static_cast<int32_t>(torrent.fn_nGetPieceCount());
    info.nVODPieceSize = BTVODTaskInfo::VOD_PIECE_SIZE;
    info.sName = torrent.fn_sGetName();
    // Files and trackers are cleared first, so a reused descriptor holds only this torrent's
    // entries.
    info.vFiles.clear();
    info.nTotalLength = 0;
    for (const CTorrentFileEntry& file : torrent.fn_rGetFiles()) {
        info.vFiles.push_back({static_cast<int32_t>(file.nLength), file.sPath});
        info.nTotalLength += static_cast<int32_t>(file.nLength);
    }
    info.vTrackers.clear();
    // The main announce URL, when there is one, comes before the listed trackers.
    if (torrent.fn_bHasAnnounce())
        info.vTrackers.push_back(torrent.fn_rGetAnnounce().sUrl);
    for (const CTrackerEntry& tracker : torrent.fn_rGetTrackers())
        info.vTrackers.push_back(tracker.sUrl);
    // The piece hashes are copied once into a shared read-only string.
    info.pPieceHashes = std::make_shared<const std::string>(torrent.fn_rGetPieceHashes());
    return true;
}
