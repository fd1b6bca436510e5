// Which neighbour supplied each VOD piece of the torrent pieces not yet verified,
// so that a neighbour sending wrong data is told from the others. The first
// supplier of a VOD piece is the one whose bytes the store keeps. When a torrent
// piece fails its check, the digests of what was written are kept as evidence: a
// neighbour that supplied all of the failed piece is condemned at once, and once the
// piece is right, every neighbour whose bytes differ from the right ones is. A
// neighbour that sent right bytes beside a wrong one is never blamed.
#pragma once

#include "BTVODStoreRecords.h"
#include "PeerAddress.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class CBTVODSupplierLedger {
public:
    // Records `peer` as the supplier of the VOD piece unless it has one already.
    void fn_vRecord(uint32_t torrentPiece, uint32_t vodPiece, const PeerAddress& peer);
    // The torrent piece (VOD pieces first .. first + count - 1) failed with `written`
    // the digests of its VOD pieces as written (empty when unknown). Returns the
    // neighbours condemned now (each at most once over the ledger's life).
    [[nodiscard]] std::vector<PeerAddress> fn_vFailed(uint32_t torrentPiece, uint32_t firstVod,
                                                      uint32_t count,
                                                      const std::vector<BTVODPieceDigest>& written);
    // How many VOD pieces of the torrent piece each neighbour supplied so far.
    [[nodiscard]] std::map<PeerAddress, uint32_t> fn_mSupplied(uint32_t torrentPiece) const;
    // Whether earlier failures of the piece left evidence to judge once it is right.
    [[nodiscard]] bool fn_bHasEvidence(uint32_t torrentPiece) const {
        return m_mEvidence.count(torrentPiece) != 0;
    }
    // The torrent piece passed its check; `right` holds the digests of its VOD pieces
    // (may be empty when there is no evidence). Returns the neighbours condemned now.
    [[nodiscard]] std::vector<PeerAddress> fn_vVerified(uint32_t torrentPiece, uint32_t firstVod,
                                                        const std::vector<BTVODPieceDigest>& right);
    [[nodiscard]] bool fn_bCondemned(const PeerAddress& peer) const {
        return m_sCondemned.count(peer) != 0;
    }
    // Torrent pieces with suppliers or evidence on record.
    [[nodiscard]] size_t fn_nTrackedPieces() const;

private:
    struct Evidence {
        PeerAddress cPeer;
        BTVODPieceDigest aWritten;
    };

    void fn_vCondemn(const PeerAddress& peer, std::vector<PeerAddress>& out);

    // torrent piece -> VOD piece -> first supplier of the current attempt
    std::map<uint32_t, std::map<uint32_t, PeerAddress>> m_mSuppliers;
    // torrent piece -> VOD piece -> what failed attempts wrote, and who supplied it
    std::map<uint32_t, std::map<uint32_t, std::vector<Evidence>>> m_mEvidence;
    std::set<PeerAddress> m_sCondemned;
};
