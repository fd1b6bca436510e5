// What the download scheduler needs of the engine around it: where its requests,
// cancels and HAVEs go, and where it reads the neighbours, the playback window and
// the store's piece state. The engine implements it; tests record the calls.
#pragma once

#include "BTVODNeighbourState.h"
#include "BTVODStoreRecords.h"
#include "PeerAddress.h"

#include <cstdint>
#include <vector>

class CIntfSchedulerHost {
public:
    virtual ~CIntfSchedulerHost() = default;

    // Outputs, posted to the neighbour task.
    virtual void fn_vQueueRequest(int32_t taskKey, const PeerAddress& peer, bool lanPeer,
                                  uint32_t vodPiece) = 0;
    virtual void fn_vQueueCancels(int32_t taskKey, const PeerAddress& peer, uint32_t vodPiece) = 0;
    virtual void fn_vAnnounceHave(int32_t taskKey, const std::vector<uint32_t>& pieces) = 0;
    virtual void fn_vDropRequests(int32_t taskKey) = 0;
    // Drops a neighbour that sent wrong data and keeps it away from the task.
    virtual void fn_vRejectPeer(int32_t taskKey, const PeerAddress& peer) = 0;

    // Inputs.
    virtual void fn_vGetNeighbourSnapshot(int32_t taskKey, BTVODNeighbourSnapshot& snapshot) = 0;
    // Grows each time the neighbour snapshots are taken anew.
    [[nodiscard]] virtual uint64_t fn_nSnapshotGeneration() = 0;
    virtual bool fn_bGetWindow(int32_t taskKey, PlaybackWindow& window) = 0;
    virtual void fn_vGetVodPieceBits(int32_t taskKey, uint32_t start, uint32_t count, uint8_t* out,
                                     uint32_t& length, uint32_t& first, uint32_t& bits) = 0;
    virtual bool fn_bHasTorrentPiece(int32_t taskKey, uint32_t index) = 0;
    // Torrent pieces the store rejected since the last call (their data was wrong),
    // with the digests of what was written.
    virtual void fn_vTakeFailedPieces(int32_t taskKey, std::vector<BTVODFailedPiece>& pieces) = 0;
    // The digests of the VOD pieces of a verified torrent piece.
    virtual bool fn_bGetVodDigests(int32_t taskKey, uint32_t piece,
                                   std::vector<BTVODPieceDigest>& digests) = 0;
};
