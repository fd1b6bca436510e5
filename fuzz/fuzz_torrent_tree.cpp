// Reads torrents built from arbitrary bytes: either the bytes themselves, or a
// torrent whose names, paths, lengths, code page and trackers the bytes choose. A
// torrent that loads must have safe, UTF-8 paths and consistent sizes.
#include "BencodeDecoder.h"
#include "CBencodeNode.h"
#include "CByteBuffer.h"
#include "CTorrentInfo.h"
#include "CodePageText.h"
#include "FuzzCheck.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
// Cursor over the fuzz input, from which the torrent builder draws every choice in order.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    // Once the input runs out, each read yields 0, so building always finishes.
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // Three bytes big-endian, then the low bit of a fourth sets the sign; bytes 00 01 00 01 give
    // -256, and the magnitude is at most 16777215.
    int64_t number() {
        int64_t value = 0;
        for (int i = 0; i < 3; ++i)
            value = value << 8 | byte();
        return (byte() & 1) ? -value : value;
    }
    std::string text() {
        static const char* const pieces[] = {"..", "/", "\\", ":", "?", " ", ".", "a", "#ERROR#"};
        std::string out;
        // Up to eleven parts: bytes below 40 pick one of the nine pieces, so traversal and
        // separator pieces come often; other bytes go in raw and need not be UTF-8.
        for (size_t n = byte() % 12; n > 0; --n) {
            uint8_t b = byte();
            if (b < 40)
                out += pieces[b % 9];
            else
                out += static_cast<char>(b);
        }
        return out;
    }
};

// Each optional key is taken on a byte's low bit; a second byte then picks a fixed value or a
// fuzzed one.
void buildTorrent(Input& in, CBencodeNode& root) {
    if (in.byte() & 1)
        root.fn_pAddChild("codepage")->fn_vSetInteger(in.byte() & 1 ? 936 : in.number());
    if (in.byte() & 1)
        root.fn_pAddChild("announce")->fn_vSetString(in.byte() & 1 ? "http://t/a" : in.text());
    CBencodeNode* info = root.fn_pAddChild("info");
    info->fn_vSetContainer(CBencodeNode::DICTIONARY);
    info->fn_pAddChild("name")->fn_vSetString(in.text());
    int64_t pieceLength = (in.byte() & 1) ? 16384 : in.number();
    info->fn_pAddChild("piece length")->fn_vSetInteger(pieceLength);
    int64_t total = 0;
    // A single length makes a one-file torrent; otherwise a files list of up to four entries.
    if (in.byte() & 1) {
        total = in.number();
        info->fn_pAddChild("length")->fn_vSetInteger(total);
    } else {
        CBencodeNode* files = info->fn_pAddChild("files");
        files->fn_vSetContainer(CBencodeNode::LIST);
        for (size_t n = in.byte() % 5; n > 0; --n) {
            CBencodeNode* file = files->fn_pAddChild();
            int64_t length = in.number();
            // Zero and negative lengths add nothing to the expected total.
            total += length > 0 ? length : 0;
            file->fn_pAddChild("length")->fn_vSetInteger(length);
            CBencodeNode* path = file->fn_pAddChild("path");
            path->fn_vSetContainer(CBencodeNode::LIST);
            for (size_t k = in.byte() % 4; k > 0; --k)
                path->fn_pAddChild()->fn_vSetString(in.text());
        }
    }
    // Rounded up: a total of 40000 with piece length 16384 gives 3; a piece length of zero or
    // below gives 1.
    int64_t pieces = pieceLength > 0 ? (total + pieceLength - 1) / pieceLength : 1;
    // Sometimes one piece too many, so that a count mismatch is reached.
    if (in.byte() & 1)
        pieces += 1;
    // Keeps the hash string at most 20000 bytes.
    if (pieces < 0 || pieces > 1000)
        pieces = 1;
    info->fn_pAddChild("pieces")->fn_vSetString(std::string(static_cast<size_t>(pieces) * 20, 'h'));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    std::unique_ptr<CBencodeNode> root;
    if (in.byte() & 1) {
        root = std::make_unique<CBencodeNode>();
        buildTorrent(in, *root);
    } else {
        // An empty input gives zero bytes to decode rather than wrapping below zero.
        root = fn_pDecodeBencode(data + 1, size ? size - 1 : 0);
    }
    CTorrentInfo info;
    if (!info.fn_bReadTree(root.get()))
        return 0;
    int64_t total = 0;
    for (const CTorrentFileEntry& file : info.fn_rGetFiles()) {
        const std::string& path = file.sPath;
        // Each path must be relative and take no parent-directory step.
        check(!path.empty() && path[0] != '/' && path.find("../") == std::string::npos);
        check(path != ".." && !(path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0));
        check(fn_bIsValidUtf8(path));
        check(file.nLength >= 0);
        total += file.nLength;
    }
    check(fn_bIsValidUtf8(info.fn_sGetName()));
    check(total == info.fn_nGetTotalLength() && total > 0);
    check(info.fn_nGetPieceLength() > 0);
    // Twenty hash bytes per piece.
    check(info.fn_rGetPieceHashes().size() == size_t{info.fn_nGetPieceCount()} * 20);
    // The piece count is the total divided by the piece length, rounded up.
    check((total + info.fn_nGetPieceLength() - 1) / info.fn_nGetPieceLength() ==
          info.fn_nGetPieceCount());
    return 0;
}
