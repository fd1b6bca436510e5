/*
 * Builds bencoded torrent texts for tests with the tt encoders: singleInfo and multiInfo write
 * info dictionaries with their keys in sorted order and one 20-byte placeholder hash per piece,
 * and torrent puts the given head entries first, then "info". The piece count is rounded up from
 * the total length.
 */
#include "TorrentBuilder.h"

namespace tt {

// Each piece hash is the SHA-1 of its decimal index, so the hashes differ and repeat from run to
// run.
std::string pieceHashes(int64_t count) {
    std::string hashes;
    for (int64_t i = 0; i < count; ++i)
        hashes += fn_sSha1(std::to_string(i));
    return hashes;
}

// Rounds up: total 16385 with piece length 16384 gives 2, and total 0 gives 0.
int64_t piecesFor(int64_t total, int64_t pieceLength) {
    return (total + pieceLength - 1) / pieceLength;
}

std::string singleInfo(const std::string& name, int64_t length, int64_t pieceLength) {
    return dict({{"length", num(length)},
                 {"name", str(name)},
                 {"piece length", num(pieceLength)},
                 {"pieces", str(pieceHashes(piecesFor(length, pieceLength)))}});
}

std::string multiInfo(const std::vector<FileSpec>& files, const std::string& name,
                      int64_t pieceLength) {
    std::vector<std::string> entries;
    int64_t total = 0;
    for (const FileSpec& file : files) {
        std::vector<std::string> elements;
        for (const std::string& element : file.path)
            elements.push_back(str(element));
        entries.push_back(dict({{"length", num(file.length)}, {"path", list(elements)}}));
        // The sum over all files decides the number of pieces.
        total += file.length;
    }
    return dict({{"files", list(entries)},
                 {"name", str(name)},
                 {"piece length", num(pieceLength)},
                 {"pieces", str(pieceHashes(piecesFor(total, pieceLength)))}});
}

std::string torrent(const std::string& info,
                    const std::vector<std::pair<std::string, std::string>>& head) {
    std::vector<std::pair<std::string, std::string>> entries = head;
    entries.emplace_back("info", info);
    return dict(entries);
}

} // namespace tt
