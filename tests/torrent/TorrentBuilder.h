// Bencoded torrents for tests, written as text without the code under test.
#pragma once

#include "TorrentTestSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace tt {

struct FileSpec {
    std::vector<std::string> path;
    int64_t length;
};

// Placeholder piece hashes: 20 bytes per piece.
std::string pieceHashes(int64_t count);
int64_t piecesFor(int64_t total, int64_t pieceLength);

// An "info" dictionary of a single-file torrent.
std::string singleInfo(const std::string& name, int64_t length, int64_t pieceLength = 16384);
// An "info" dictionary of a multi-file torrent.
std::string multiInfo(const std::vector<FileSpec>& files, const std::string& name = "pack",
                      int64_t pieceLength = 16384);
// A torrent: the given top-level entries, then "info".
std::string torrent(const std::string& info,
                    const std::vector<std::pair<std::string, std::string>>& head = {});

} // namespace tt
