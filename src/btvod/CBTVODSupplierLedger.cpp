#include "CBTVODSupplierLedger.h"

void CBTVODSupplierLedger::fn_vRecord(uint32_t torrentPiece, uint32_t vodPiece,
                                      const PeerAddress& peer) {
    m_mSuppliers[torrentPiece].emplace(vodPiece, peer);
}

void CBTVODSupplierLedger::fn_vVerified(uint32_t torrentPiece) {
    m_mSuppliers.erase(torrentPiece);
}

std::vector<PeerAddress> CBTVODSupplierLedger::fn_vFailed(uint32_t torrentPiece,
                                                          uint32_t vodPieces) {
    std::vector<PeerAddress> condemned;
    auto found = m_mSuppliers.find(torrentPiece);
    if (found == m_mSuppliers.end())
        return condemned;
    std::map<PeerAddress, uint32_t> supplied;
    for (const auto& [vod, peer] : found->second)
        ++supplied[peer];
    m_mSuppliers.erase(found);
    for (const auto& [peer, count] : supplied) {
        if (m_sCondemned.count(peer))
            continue;
        const bool all = count >= vodPieces;
        if (all || ++m_mPartialFailures[peer] >= 2) {
            m_sCondemned.insert(peer);
            condemned.push_back(peer);
        }
    }
    return condemned;
}
