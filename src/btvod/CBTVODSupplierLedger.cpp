/*
 * Records, per unverified torrent piece, the first supplier of each VOD piece. A failed check
 * turns those records into evidence and condemns any neighbour that supplied the whole piece. A
 * later passed check judges that evidence against the right digests. Every condemnation passes
 * through one set, so a neighbour is reported once.
 */
#include "CBTVODSupplierLedger.h"

void CBTVODSupplierLedger::fn_vRecord(uint32_t torrentPiece, uint32_t vodPiece,
                                      const PeerAddress& peer) {
    // emplace leaves an existing entry alone, so a repeated delivery never replaces the first
    // supplier.
    m_mSuppliers[torrentPiece].emplace(vodPiece, peer);
}

void CBTVODSupplierLedger::fn_vCondemn(const PeerAddress& peer, std::vector<PeerAddress>& out) {
    // Only a first insert reports the neighbour, even across different torrent pieces.
    if (m_sCondemned.insert(peer).second)
        out.push_back(peer);
}

std::map<PeerAddress, uint32_t> CBTVODSupplierLedger::fn_mSupplied(uint32_t torrentPiece) const {
    std::map<PeerAddress, uint32_t> supplied;
    auto found = m_mSuppliers.find(torrentPiece);
    if (found != m_mSuppliers.end())
        for (const auto& [vod, peer] : found->second)
            ++supplied[peer];
    return supplied;
}

std::vector<PeerAddress>
CBTVODSupplierLedger::fn_vFailed(uint32_t torrentPiece, uint32_t firstVod, uint32_t count,
                                 const std::vector<BTVODPieceDigest>& written) {
    std::vector<PeerAddress> condemned;
    auto found = m_mSuppliers.find(torrentPiece);
    // With no suppliers on record there is nobody to blame and no evidence is kept.
    if (found == m_mSuppliers.end())
        return condemned;
    // Counted before the records are erased below.
    const std::map<PeerAddress, uint32_t> supplied = fn_mSupplied(torrentPiece);
    for (const auto& [vod, peer] : found->second) {
        // Evidence is kept only for VOD pieces inside the written range, so an empty `written`
        // keeps none.
        const uint64_t at = uint64_t{vod} - firstVod;
        if (vod >= firstVod && at < written.size())
            m_mEvidence[torrentPiece][vod].push_back({peer, written[at]});
    }
    m_mSuppliers.erase(found);
    // Example: count 4; A supplying all 4 is condemned, while A 3 and B 1 condemns neither,
    // leaving it to the evidence.
    for (const auto& [peer, pieces] : supplied)
        if (pieces >= count)
            fn_vCondemn(peer, condemned);
    return condemned;
}

std::vector<PeerAddress>
CBTVODSupplierLedger::fn_vVerified(uint32_t torrentPiece, uint32_t firstVod,
                                   const std::vector<BTVODPieceDigest>& right) {
    std::vector<PeerAddress> condemned;
    // The passing attempt's suppliers are dropped; only earlier failed attempts are judged.
    m_mSuppliers.erase(torrentPiece);
    auto found = m_mEvidence.find(torrentPiece);
    if (found == m_mEvidence.end())
        return condemned;
    for (const auto& [vod, attempts] : found->second) {
        const uint64_t at = uint64_t{vod} - firstVod;
        if (vod < firstVod || at >= right.size())
            continue;
        for (const Evidence& evidence : attempts)
            if (evidence.aWritten != right[at])
                fn_vCondemn(evidence.cPeer, condemned);
    }
    m_mEvidence.erase(found);
    return condemned;
}

size_t CBTVODSupplierLedger::fn_nTrackedPieces() const {
    // A piece can sit in both maps, so the set counts it once.
    std::set<uint32_t> pieces;
    for (const auto& [piece, suppliers] : m_mSuppliers)
        pieces.insert(piece);
    for (const auto& [piece, evidence] : m_mEvidence)
        pieces.insert(piece);
    return pieces.size();
}
