// The task descriptor: everything the engines need to know of one torrent. Filled
// by the tracker engine's torrent loader and copied by value between the engine,
// the store, the scheduler and the client panels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct BTVODFileEntry {
    int32_t nLength = 0;
    std::string sPath; // path elements joined with '/', relative to the task folder
};

struct BTVODTaskInfo {
    static constexpr int32_t VOD_PIECE_SIZE = 8192;

    int32_t nTaskKey = -1;
    uint8_t aInfoHash[20] = {};
    int32_t nPieceLength = 0;
    int32_t nPieceCount = 0;
    int32_t nVODPieceSize = VOD_PIECE_SIZE;
    int32_t nTotalLength = 0;
    std::vector<BTVODFileEntry> vFiles; // in torrent order; their bytes are concatenated
    std::string sName;
    std::vector<std::string> vTrackers; // announce URL, then the announce-list URLs
    // 20-byte SHA-1 of each torrent piece, in order; shared and immutable so copies
    // of the descriptor stay cheap. Null or all zero: the torrent carries no hashes.
    std::shared_ptr<const std::string> pPieceHashes;
};
