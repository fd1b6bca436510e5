// One open task of the store: its descriptor, files, bitmaps and playback window.
#pragma once

#include "BTVODStoreRecords.h"
#include "BTVODTaskInfo.h"
#include "CBTVODBlockBitmap.h"
#include "CBTVODPieceBitmap.h"
#include "VODTaskFiles.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Threads: cInfo, vFiles (the vector and its descriptors), sFolder, bVerifyPieces
// and nSerial are fixed before the entry joins the store's task map and never change
// after, so file I/O needs no lock (the store's shared pointer keeps the descriptors
// open). Everything else is guarded by the store's task mutex, except the saved
// headers of the playable files (mxHeaders) and the order of state saves (mxSave).
// Whether the store still serves the entry; a closed entry is saved no more, so a
// thread that still holds it cannot overwrite the state of a later opening.
enum class VODTaskLife { TASK_OPEN, TASK_CLOSED };

struct VODTaskEntry {
    static constexpr int64_t VOD_PIECE = BTVODTaskInfo::VOD_PIECE_SIZE;

    BTVODTaskInfo cInfo;
    PlaybackWindow cWindow;
    std::vector<VODTaskFile> vFiles;
    CBTVODBlockBitmap cTorrentPieces;
    CBTVODPieceBitmap cVodPieces;
    // Torrent pieces a resume found marked complete: their bytes are checked against
    // the piece hash before they are first served (a power loss may have lost them).
    CBTVODBlockBitmap cUnchecked;
    std::string sFolder; // ends with '/'
    int64_t nLastSaveMicros = 0;
    bool bVerifyPieces = false; // the descriptor carries real piece hashes
    uint64_t nSerial = 0;       // tells this opening of the task from later ones
    uint32_t nHashFailures = 0;
    VODTaskLife eLife = VODTaskLife::TASK_OPEN;
    // Bytes written since the task files were last flushed to the disk.
    bool bUnflushed = false;
    // A save is due at once (the last pieces, or a mark a check took back).
    bool bSaveAtOnce = false;

    std::mutex mxSave;    // one save of the task at a time, in the order taken
    std::mutex mxHeaders; // the pHeader and bHeaderHasIndex of vFiles
    // Failed pieces not yet taken by the engine.
    std::vector<BTVODFailedPiece> vFailedPieces;

    uint32_t fn_nVodPieceCount() const {
        return static_cast<uint32_t>((int64_t{cInfo.nTotalLength} + VOD_PIECE - 1) / VOD_PIECE);
    }
    // VOD pieces per torrent piece; the store accepts only piece lengths that are
    // multiples of the VOD piece.
    uint32_t fn_nVodPerTorrentPiece() const {
        return static_cast<uint32_t>(cInfo.nPieceLength / VOD_PIECE);
    }
    // The VOD pieces first .. last of torrent piece p.
    void fn_vVodRangeOf(uint32_t p, uint32_t& first, uint32_t& last) const {
        const uint64_t d = fn_nVodPerTorrentPiece();
        first = static_cast<uint32_t>(p * d);
        last = static_cast<uint32_t>(std::min<uint64_t>(p * d + d, fn_nVodPieceCount()) - 1);
    }
};
