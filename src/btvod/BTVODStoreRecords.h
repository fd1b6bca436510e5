// Records the store hands out: the playback window the scheduler reads, and the
// playable-file record the player side opens and passes back for buffering status.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct PlaybackWindow {
    float fBitRate = 500000.0f; // bits per second
    int32_t nPlayPiece = 0;     // VOD piece at the player's position
    int32_t nFirstMissing = 0;  // first VOD piece from the file's start not yet present
    int32_t nTailStart = 0;     // first VOD piece of the tail (the RealMedia index)
    int32_t nEndPiece = 0;      // one past the file's last VOD piece
};

struct PlayableFileRecord {
    int32_t nTaskKey = 0;
    int32_t nOffset = 0; // of the file within the task's data
    int32_t nLength = 0;
    std::string sFolder; // the task folder, ending with '/'
    std::string sName;   // the file's path below the folder
};

// The SHA-1 of one VOD piece's bytes.
using BTVODPieceDigest = std::array<uint8_t, 20>;

// A torrent piece that failed its check, with the digest of each of its VOD pieces
// as they were written: what each supplier sent, to be compared with the piece once
// it is right.
struct BTVODFailedPiece {
    uint32_t nPiece = 0;
    std::vector<BTVODPieceDigest> vVodDigests;
};
