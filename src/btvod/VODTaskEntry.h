// One open task of the store: its descriptor, files, bitmaps and playback window.
#pragma once

#include "BTVODStoreRecords.h"
#include "BTVODTaskInfo.h"
#include "CBTVODBlockBitmap.h"
#include "CBTVODPieceBitmap.h"
#include "VODTaskFiles.h"

#include <cstdint>
#include <string>
#include <vector>

struct VODTaskEntry {
    static constexpr int64_t VOD_PIECE = BTVODTaskInfo::VOD_PIECE_SIZE;

    BTVODTaskInfo cInfo;
    PlaybackWindow cWindow;
    std::vector<VODTaskFile> vFiles;
    CBTVODBlockBitmap cTorrentPieces;
    CBTVODPieceBitmap cVodPieces;
    std::string sFolder; // ends with '/'
    int64_t nLastSaveMicros = 0;
    bool bVerifyPieces = false; // the descriptor carries real piece hashes
    uint64_t nSerial = 0;       // tells this opening of the task from later ones
    uint32_t nHashFailures = 0;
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
