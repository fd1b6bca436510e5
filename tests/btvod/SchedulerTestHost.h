// A scheduler host for tests: records what the scheduler posts and serves the
// neighbours, window and store state the test sets up.
#pragma once

#include "CIntfSchedulerHost.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// One posted request or cancel: the peer and the piece index.
struct PostedRequest {
    PeerAddress cPeer;
    uint32_t nPiece;
};

// Each action the scheduler posts is appended to a public field, and each query is answered from
// fields the test sets. The int32_t task key is ignored everywhere, so one host serves any task.
class CSchedulerTestHost : public CIntfSchedulerHost {
public:
    // The bool argument is dropped; only peer and piece are kept.
    void fn_vQueueRequest(int32_t, const PeerAddress& peer, bool, uint32_t piece) override {
        vRequests.push_back({peer, piece});
    }
    void fn_vQueueCancels(int32_t, const PeerAddress& peer, uint32_t piece) override {
        vCancels.push_back({peer, piece});
    }
    void fn_vAnnounceHave(int32_t, const std::vector<uint32_t>& pieces) override {
        vHaves.insert(vHaves.end(), pieces.begin(), pieces.end());
    }
    // Counts calls only.
    void fn_vDropRequests(int32_t) override { ++nDrops; }
    void fn_vRejectPeer(int32_t, const PeerAddress& peer) override { vRejected.push_back(peer); }
    // cSnapshot and nGeneration are separate fields; changing one leaves the other as it is.
    void fn_vGetNeighbourSnapshot(int32_t, BTVODNeighbourSnapshot& snapshot) override {
        snapshot = cSnapshot;
    }
    uint64_t fn_nSnapshotGeneration() override { return nGeneration; }
    // Always succeeds with the preset window.
    bool fn_bGetWindow(int32_t, PlaybackWindow& window) override {
        window = cWindow;
        return true;
    }
    // Reports first = start and bits = count whatever the stored data. Bytes are copied from
    // vStoreBits[0] up, not shifted by start, and zero-padded. For example, vStoreBits {0xF0} with
    // length 2 gives out {0xF0, 0x00}. length is left unchanged.
    void fn_vGetVodPieceBits(int32_t, uint32_t start, uint32_t count, uint8_t* out,
                             uint32_t& length, uint32_t& first, uint32_t& bits) override {
        first = start;
        bits = count;
        for (uint32_t i = 0; i < length; ++i)
            out[i] = i < vStoreBits.size() ? vStoreBits[i] : 0;
    }
    bool fn_bHasTorrentPiece(int32_t, uint32_t index) override {
        return sVerified.count(index) != 0;
    }
    // After the swap, clear drops whatever the caller's vector held, so each failure is handed out
    // once and vFailed ends empty.
    void fn_vTakeFailedPieces(int32_t, std::vector<BTVODFailedPiece>& pieces) override {
        pieces.swap(vFailed);
        vFailed.clear();
    }
    // False for a piece with no digests set.
    bool fn_bGetVodDigests(int32_t, uint32_t piece,
                           std::vector<BTVODPieceDigest>& digests) override {
        auto found = mRightDigests.find(piece);
        if (found == mRightDigests.end())
            return false;
        digests = found->second;
        return true;
    }

    // Requests posted since the last call, as "address:port#piece" texts.
    std::vector<PostedRequest> fn_vTakeRequests() {
        // The swap leaves vRequests empty, so each request is returned once.
        std::vector<PostedRequest> taken;
        taken.swap(vRequests);
        return taken;
    }

    std::vector<PostedRequest> vRequests;
    std::vector<PostedRequest> vCancels;
    std::vector<uint32_t> vHaves;
    std::vector<PeerAddress> vRejected;
    int nDrops = 0;
    uint64_t nGeneration = 0;
    BTVODNeighbourSnapshot cSnapshot;
    PlaybackWindow cWindow;
    std::vector<uint8_t> vStoreBits;
    std::set<uint32_t> sVerified;
    std::vector<BTVODFailedPiece> vFailed;
    std::map<uint32_t, std::vector<BTVODPieceDigest>> mRightDigests;
};

// A digest standing for the bytes `n` (distinct n, distinct digests).
inline BTVODPieceDigest fn_aDigest(uint8_t n) {
    // Only byte 0 carries n, and the rest stay zero.
    BTVODPieceDigest digest{};
    digest[0] = n;
    return digest;
}

// A neighbour that has every one of `pieces` torrent pieces and has unchoked us.
inline BTVODNeighbourState fn_cSeeder(uint32_t pieces, float rate) {
    BTVODNeighbourState state;
    state.cPieces.fn_vResetSet(pieces);
    state.bChokedByPeer = false;
    state.fDownRate = rate;
    return state;
}

// All peers share one address, so only the port tells them apart.
inline PeerAddress fn_cPeer(uint16_t port) {
    PeerAddress peer;
    peer.sAddress = "10.0.0.1";
    peer.usPort = port;
    return peer;
}
