/*
 * Checks a client's torrent in order of cost: the size bound, then a full parse, then the
 * info-hash against the requested id. An oversized upload is therefore never parsed. Only a valid
 * torrent sets `name`; each failure sets `reason` and leaves `name` as it was.
 */
#include "TorrentCheck.h"

#include "CByteBuffer.h"
#include "CTorrentInfo.h"
#include "InfoHash.h"
#include "ProgClientLimits.h"

#include <cstring>

TorrentCheck fn_eCheckTorrent(const ProgramId& id, std::string_view torrent, std::string& name,
                              std::string& reason) {
    if (torrent.size() > PROGRAM_TORRENT_MAX) {
        reason = std::to_string(torrent.size()) + " bytes are more than a torrent may have";
        return TorrentCheck::TOO_LARGE;
    }
    CByteBuffer bytes;
    CTorrentInfo info;
    std::string error;
    if (!bytes.fn_bAppendBytes(torrent.data(), torrent.size()) ||
        !info.fn_bParseTorrent(bytes, &error)) {
        reason = "not a torrent: " + error;
        return TorrentCheck::NOT_A_TORRENT;
    }
    if (std::memcmp(info.fn_pGetInfoHash(), id.data(), id.size()) != 0) {
        reason = "its info-hash is " + fn_sHashToHex(info.fn_pGetInfoHash());
        return TorrentCheck::WRONG_HASH;
    }
    name = info.fn_sGetName();
    return TorrentCheck::VALID;
}
