// Writing a single-file torrent for a local media file that the user publishes.
#include "CTorrentInfo.h"

#include "CBencodeNode.h"
#include "CFdHolder.h"
#include "ErrorOut.h"
#include "PieceHasher.h"
#include "WholeFile.h"

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The descriptor's lengths are 32-bit: larger media cannot be published.
constexpr int64_t MAX_MEDIA_SIZE = int64_t{1} << 31;

// Keeps what follows the last '/' or '\\', so "dir\\clip.mp4" gives "clip.mp4"; a path with
// neither is kept whole.
std::string fileNamePart(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

bool CTorrentInfo::fn_bMakeTorrent(const std::string& mediaPath, const std::string& name,
                                   const std::string& torrentPath, const std::string& announceUrl,
                                   const Progress& progress, std::string* error) {
    // Only a regular file is accepted. Calling fstat on the open descriptor gives the size of the
    // very file that was opened.
    CFdHolder fd(open(mediaPath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status = {};
    if (!fd.fn_bIsOpen() || fstat(fd.fn_nGet(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return fn_bSetError(error, "cannot open the media file");
    }
    int64_t size = status.st_size;
    // Sizes from 1 byte up to 2^31-1 pass, and 2^31 bytes or more is refused, so the size fits the
    // 32-bit lengths.
    if (size <= 0 || size >= MAX_MEDIA_SIZE) {
        return fn_bSetError(error, size <= 0 ? "the media file is empty"
                                             : "the media file is 2 GiB or larger");
    }
    std::string hashes;
    // Fills `hashes` with 20 bytes per 262144-byte piece; a 1,000,000-byte file gives 4 pieces and
    // 80 bytes.
    if (!fn_bHashFilePieces(fd.fn_nGet(), size, MAKE_PIECE_LENGTH, hashes, progress, error))
        return false;
    // Hashing is the descriptor's only use, so it is reset before the tree is built.
    fd.fn_vReset();

    CBencodeNode root;
    root.fn_pAddChild("announce")->fn_vSetString(announceUrl);
    root.fn_pAddChild("created by")->fn_vSetString("TARN v1.0");
    root.fn_pAddChild("creation date")->fn_vSetInteger(static_cast<int64_t>(std::time(nullptr)));
    CBencodeNode* info = root.fn_pAddChild("info");
    info->fn_vSetContainer(CBencodeNode::DICTIONARY);
    // Even one file goes into a "files" list. Its "path" holds only the media file's own name,
    // while "name" holds the caller's text, so reading it back goes through fn_bReadFiles.
    CBencodeNode* files = info->fn_pAddChild("files");
    files->fn_vSetContainer(CBencodeNode::LIST);
    CBencodeNode* file = files->fn_pAddChild();
    file->fn_pAddChild("length")->fn_vSetInteger(size);
    file->fn_pAddChild("path")->fn_pAddChild()->fn_vSetString(fileNamePart(mediaPath));
    info->fn_pAddChild("name")->fn_vSetString(name);
    info->fn_pAddChild("piece length")->fn_vSetInteger(MAKE_PIECE_LENGTH);
    info->fn_pAddChild("pieces")->fn_vSetString(hashes);

    CByteBuffer encoded;
    root.fn_vEncode(encoded);
    // Replaced whole, so a failed write never leaves a cut torrent behind.
    const std::string_view bytes(reinterpret_cast<const char*>(encoded.fn_pData()),
                                 encoded.fn_nLength());
    // Receives the writer's own reason, which is appended to the reported error.
    std::string reason;
    if (!fn_bWriteFileAtomically(torrentPath, bytes, &reason)) {
        return fn_bSetError(error, "cannot write the torrent file: " + reason);
    }
    return true;
}
