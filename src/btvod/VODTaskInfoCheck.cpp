/*
 * Checks a torrent task descriptor before any disk work. Piece sizes, piece count, file lengths
 * and hash size are compared with each other, and every file path is checked with
 * fn_bSafeRelativePath. Each check that fails hands its reason to fn_bSetError and returns what
 * that call returns.
 */
#include "VODTaskInfoCheck.h"

#include "ErrorOut.h"
#include <algorithm>

// Splits on '/' and rejects any empty, "." or ".." component. For example "a/b" gives "a" then "b"
// and passes, while "a//b" and "a/" both reach an empty component and fail.
bool fn_bSafeRelativePath(const std::string& path) {
    if (path.empty() || path.size() > 4000 || path.front() == '/' ||
        path.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        // When no slash is left, slash is npos, so substr takes the rest of the string.
        std::string component = path.substr(start, slash - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

bool fn_bHasPieceHashes(const BTVODTaskInfo& info) {
    const auto& hashes = info.pPieceHashes;
    // An all-zero hash buffer counts as no hashes, the same as an absent one.
    return hashes && std::any_of(hashes->begin(), hashes->end(), [](char c) { return c != 0; });
}

bool fn_bCheckTaskInfo(const BTVODTaskInfo& info, std::string* error) {
    const int64_t vod = BTVODTaskInfo::VOD_PIECE_SIZE;
    // The torrent piece must be positive and a whole number of VOD pieces, and the descriptor must
    // use the same VOD piece size as the store.
    if (info.nVODPieceSize != vod || info.nPieceLength <= 0 || info.nPieceLength % vod != 0) {
        return fn_bSetError(error, "the torrent piece length is not a multiple of 8192 bytes");
    }
    // This is a ceiling division: a total of 10000 with pieces of 8192 needs (10000+8191)/8192 = 2
    // pieces.
    if (info.nTotalLength <= 0 ||
        info.nPieceCount !=
            (int64_t{info.nTotalLength} + info.nPieceLength - 1) / info.nPieceLength) {
        return fn_bSetError(error, "the piece count does not match the total length");
    }
    int64_t sum = 0;
    for (const BTVODFileEntry& file : info.vFiles) {
        if (file.nLength < 0 || !fn_bSafeRelativePath(file.sPath)) {
            return fn_bSetError(error,
                                "a file has a negative length or a path outside the task folder");
        }
        sum += file.nLength;
    }
    if (info.vFiles.empty() || sum != info.nTotalLength) {
        return fn_bSetError(error, "the file lengths do not add up to the total length");
    }
    // An empty hash buffer is allowed; otherwise it must hold 20 bytes per piece.
    if (info.pPieceHashes && !info.pPieceHashes->empty() &&
        info.pPieceHashes->size() != 20 * static_cast<size_t>(info.nPieceCount)) {
        return fn_bSetError(error, "the piece hashes do not match the piece count");
    }
    return true;
}
