// Which neighbour supplied each VOD piece of the torrent pieces that are not yet
// verified, so that a neighbour sending wrong data can be told from the others.
// The first supplier of a VOD piece is the one whose bytes the store keeps. A
// neighbour that supplied all of one failed torrent piece, or part of two, is
// condemned: the task drops it and does not take it back.
#pragma once

#include "PeerAddress.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class CBTVODSupplierLedger {
public:
    // Records `peer` as the supplier of the VOD piece unless it has one already.
    void fn_vRecord(uint32_t torrentPiece, uint32_t vodPiece, const PeerAddress& peer);
    // The torrent piece passed its check: its suppliers are forgotten.
    void fn_vVerified(uint32_t torrentPiece);
    // The torrent piece of `vodPieces` VOD pieces failed its check: returns the
    // suppliers condemned by it (each one once), and forgets the piece's suppliers.
    [[nodiscard]] std::vector<PeerAddress> fn_vFailed(uint32_t torrentPiece, uint32_t vodPieces);
    [[nodiscard]] bool fn_bCondemned(const PeerAddress& peer) const {
        return m_sCondemned.count(peer) != 0;
    }
    [[nodiscard]] size_t fn_nTrackedPieces() const { return m_mSuppliers.size(); }

private:
    // torrent piece -> VOD piece -> first supplier
    std::map<uint32_t, std::map<uint32_t, PeerAddress>> m_mSuppliers;
    std::map<PeerAddress, int> m_mPartialFailures;
    std::set<PeerAddress> m_sCondemned;
};
