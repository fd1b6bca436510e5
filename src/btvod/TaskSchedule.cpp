/*
 * Plans the piece requests of one video-on-demand task, in VOD pieces that split each torrent
 * piece. m_vPresent marks received pieces, and m_vRequestedOrPresent marks pieces received or in
 * flight. m_mPieces holds each in-flight piece with raw pointers to its requests, while each
 * neighbour owns its requests in a queue whose order sets their expected times. Emergent pieces,
 * near the play position or in the tail, may go to several neighbours at once; other pieces go to
 * the least busy one. Full torrent pieces await the host's check, and each failure clears bits,
 * rejects peers and pins the piece.
 */
#include "TaskSchedule.h"

#include "Diagnostics.h"

#include <algorithm>

TaskSchedule::TaskSchedule(const BTVODTaskInfo& info, CIntfSchedulerHost* host,
                           const std::vector<uint8_t>& presentBits)
    : m_cInfo(info), m_pHost(host) {
    const int64_t vodSize = BTVODTaskInfo::VOD_PIECE_SIZE;
    // Rounded up: a total length of 2.5 VOD pieces gives 3.
    m_nVodCount = static_cast<uint32_t>((int64_t{info.nTotalLength} + vodSize - 1) / vodSize);
    // A torrent piece shorter than a VOD piece still counts as holding one, which keeps the
    // divisions in fn_nTorrentPieceOf from dividing by zero.
    m_nVodPerTorrentPiece =
        static_cast<uint32_t>(std::max<int64_t>(1, int64_t{info.nPieceLength} / vodSize));
    const int64_t gridPieces = int64_t{info.nPieceCount} * info.nPieceLength / vodSize;
    // The bitmaps are sized for the larger of the torrent grid and the VOD count, rounded up to
    // whole bytes, and never negative.
    const size_t bytes = static_cast<size_t>(
        std::max<int64_t>((std::max<int64_t>(gridPieces, m_nVodCount) + 7) / 8, 0));
    m_vRequestedOrPresent.assign(bytes, 0);
    std::copy_n(presentBits.begin(), std::min(bytes, presentBits.size()),
                m_vRequestedOrPresent.begin());
    // Bits beyond the last VOD piece mean nothing: keep them clear.
    for (uint32_t i = m_nVodCount; i < bytes * 8; ++i)
        fn_vClearBitOf(m_vRequestedOrPresent, i);
    // Both bitmaps start from the bits received at creation; nothing is in flight yet.
    m_vPresent = m_vRequestedOrPresent;
}

uint32_t TaskSchedule::fn_nTorrentPieceOf(uint32_t vodPiece) const {
    return vodPiece / m_nVodPerTorrentPiece;
}

void TaskSchedule::fn_vVodRangeOf(uint32_t torrentPiece, uint32_t& first, uint32_t& last) const {
    const uint64_t d = m_nVodPerTorrentPiece;
    first = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{torrentPiece} * d, m_nVodCount));
    // With 4 VOD pieces per torrent piece and 10 VOD pieces, torrent piece 2 gives 8..9; torrent
    // piece 3 gives first 10, which is past the end, and callers test for this.
    last = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{torrentPiece} * d + d, m_nVodCount));
    // last is one past the range here; callers want it inclusive.
    last = last == 0 ? 0 : last - 1;
}

void TaskSchedule::fn_vAwaitChecks() {
    for (uint32_t p = 0; p < static_cast<uint32_t>(std::max(m_cInfo.nPieceCount, 0)); ++p) {
        uint32_t first = 0, last = 0;
        fn_vVodRangeOf(p, first, last);
        // Torrent pieces past the VOD range hold no VOD piece, and neither do the ones after them.
        if (first >= m_nVodCount)
            break;
        bool all = true;
        for (uint32_t v = first; v <= last && all; ++v)
            all = fn_bBitSet(m_vPresent, v);
        // Pieces fully received but not yet held by the host are checked by fn_vCheckVerification.
        if (all && !m_pHost->fn_bHasTorrentPiece(m_cInfo.nTaskKey, p))
            m_sAwaitingCheck.insert(p);
    }
}

bool TaskSchedule::fn_bHasPiece(const NeighbourRecord& n, uint32_t piece) const {
    return n.cPieces.fn_bTestBit(fn_nTorrentPieceOf(piece));
}

bool TaskSchedule::fn_bUsable(const NeighbourRecord& n, uint32_t piece) const {
    return !n.bGone && !n.bChokingUs && fn_bHasPiece(n, piece);
}

bool TaskSchedule::fn_bAllowedFor(const NeighbourRecord& n, uint32_t piece) const {
    auto pinned = m_mPinned.find(fn_nTorrentPieceOf(piece));
    // Only a torrent piece pinned after a failed check is restricted.
    if (pinned == m_mPinned.end() || pinned->second == n.cPeer)
        return true;
    // Any neighbour may fetch it once the pinned one can no longer.
    auto holder = m_mNeighbours.find(pinned->second);
    return holder == m_mNeighbours.end() || !fn_bUsable(holder->second, piece);
}

int32_t TaskSchedule::fn_nRequestLimit(const NeighbourRecord& n) const {
    return fn_nPipelineLimit(n.nLimit, n.fRate);
}

// The emergent flag is ignored: both kinds of request use the same limit.
bool TaskSchedule::fn_bEligible(const NeighbourRecord& n, uint32_t piece, bool) const {
    return fn_bUsable(n, piece) && n.nRequests < fn_nRequestLimit(n) && fn_bAllowedFor(n, piece);
}

void TaskSchedule::fn_vPin(uint32_t torrentPiece, const std::map<PeerAddress, uint32_t>& supplied) {
    uint32_t first = 0, last = 0;
    fn_vVodRangeOf(torrentPiece, first, last);
    const NeighbourRecord* best = nullptr;
    uint32_t bestShare = UINT32_MAX;
    for (const auto& [peer, n] : m_mNeighbours) {
        // Usability is tested on the first VOD piece, which maps back to the same torrent piece.
        if (!fn_bUsable(n, first))
            continue;
        auto share = supplied.find(peer);
        const uint32_t count = share == supplied.end() ? 0 : share->second;
        // A peer missing from the supplied map counts as 0. The strict less-than keeps the first
        // of equal neighbours in address order.
        if (count < bestShare) {
            best = &n;
            bestShare = count;
        }
    }
    if (best)
        m_mPinned[torrentPiece] = best->cPeer;
    else
        m_mPinned.erase(torrentPiece);
}

bool TaskSchedule::fn_bEmergentIndex(uint32_t piece) const {
    const int64_t play = m_cWindow.nPlayPiece;
    // With play 100 and 5 emergent pieces, pieces 100 to 104 are emergent, as are the tail pieces.
    return (int64_t{piece} >= play && int64_t{piece} < play + m_cSettings.nEmergentPieces) ||
           fn_bInTail(piece, m_cWindow);
}

void TaskSchedule::fn_vRefresh(const BTVODNeighbourSnapshot& snapshot) {
    for (const auto& [peer, state] : snapshot) {
        // New peers get a record; records of peers absent from the snapshot stay. The gone flag,
        // queue and limit are left as they are.
        NeighbourRecord& n = m_mNeighbours[peer];
        n.cPeer = peer;
        n.bLan = state.bLan;
        n.cPieces = state.cPieces;
        n.bChokingUs = state.bChokedByPeer;
        n.fRate = state.fDownRate;
    }
}

void TaskSchedule::fn_vUpdateDeadlines() {
    const double pieceTime = fn_fPieceTimeMs();
    // Deadlines are recomputed for in-flight pieces only, from the current window and piece time.
    for (auto& [index, piece] : m_mPieces)
        piece.nDeadline = fn_nDeadlineMs(index, m_cWindow, pieceTime);
}

void TaskSchedule::fn_vUpdateBusyTimes() {
    for (auto& [peer, n] : m_mNeighbours) {
        const uint32_t step = fn_nPieceMs(n.fRate);
        uint32_t sum = 0;
        // Expected times add up along the queue: with a step of 200 ms, three queued requests
        // expect 200, 400 and 600 ms, and nBusy becomes 600.
        for (auto& request : n.lQueue) {
            sum = fn_nAddMs(sum, step);
            request->nExpected = sum;
        }
        n.nBusy = sum;
    }
}

void TaskSchedule::fn_vAddRequest(NeighbourRecord& n, PieceRecord& piece, bool emergent,
                                  int64_t now) {
    // The expected time is taken from nBusy before any ordinary request is removed, because
    // removals do not lower nBusy.
    const uint32_t expected = fn_nAddMs(n.nBusy, fn_nPieceMs(n.fRate));
    if (emergent)
        fn_vRemoveOrdinaryRequests(n);
    auto request = std::make_unique<PieceRequest>();
    request->bEmergent = emergent;
    request->nExpected = expected;
    request->nSentAt = now;
    request->pPiece = &piece;
    request->pNeighbour = &n;
    PieceRequest* raw = request.get();
    n.lQueue.push_back(std::move(request));
    // The iterator stored here lets fn_vRemoveRequest and fn_vResendRequest find the request
    // without searching the queue.
    raw->itQueue = std::prev(n.lQueue.end());
    // Newer requests for a piece come first in its list.
    piece.vRequests.insert(piece.vRequests.begin(), raw);
    n.nBusy = expected;
    ++n.nRequests;
    if (emergent)
        ++n.nEmergent;
    m_pHost->fn_vQueueRequest(m_cInfo.nTaskKey, n.cPeer, n.bLan, piece.nIndex);
}

void TaskSchedule::fn_vRemoveRequest(PieceRequest* request, bool cancel) {
    NeighbourRecord& n = *request->pNeighbour;
    PieceRecord& piece = *request->pPiece;
    // The index is read before the queue erase, because the request is destroyed there and must
    // not be used after it.
    const uint32_t index = piece.nIndex;
    std::erase(piece.vRequests, request);
    --n.nRequests;
    if (request->bEmergent)
        --n.nEmergent;
    n.lQueue.erase(request->itQueue); // destroys the request
    if (cancel)
        m_pHost->fn_vQueueCancels(m_cInfo.nTaskKey, n.cPeer, index);
    // A piece left without requests leaves m_mPieces. If it was not received, its requested bit is
    // cleared so it can be asked for again.
    if (piece.vRequests.empty()) {
        if (!fn_bBitSet(m_vPresent, index))
            fn_vClearBitOf(m_vRequestedOrPresent, index);
        m_mPieces.erase(index);
    }
}

void TaskSchedule::fn_vResendRequest(PieceRequest* request) {
    NeighbourRecord& n = *request->pNeighbour;
    // Only the queue order changes: nExpected keeps its old value until fn_vUpdateBusyTimes runs.
    n.lQueue.splice(n.lQueue.end(), n.lQueue, request->itQueue);
    m_pHost->fn_vQueueRequest(m_cInfo.nTaskKey, n.cPeer, n.bLan, request->pPiece->nIndex);
}

void TaskSchedule::fn_vRemoveOrdinaryRequests(NeighbourRecord& n) {
    // The pointers are gathered first, because each removal erases from the queue being walked.
    std::vector<PieceRequest*> ordinary;
    for (auto& request : n.lQueue)
        if (!request->bEmergent)
            ordinary.push_back(request.get());
    for (PieceRequest* request : ordinary)
        fn_vRemoveRequest(request, true);
}

void TaskSchedule::fn_vRemoveAllRequests(NeighbourRecord& n, bool cancel) {
    while (!n.lQueue.empty())
        fn_vRemoveRequest(n.lQueue.front().get(), cancel);
}

void TaskSchedule::fn_vCancelAll() {
    // The host drops the task's queued requests first; each removal then also queues a cancel to
    // the neighbour.
    m_pHost->fn_vDropRequests(m_cInfo.nTaskKey);
    for (auto& [peer, n] : m_mNeighbours)
        fn_vRemoveAllRequests(n, true);
}

bool TaskSchedule::fn_bDownloadANewPiece(bool emergent, uint32_t piece, int64_t now) {
    if (piece >= m_nVodCount)
        return false;
    auto [at, created] = m_mPieces.try_emplace(piece);
    PieceRecord& record = at->second;
    // A record left without requests is reused; one with requests refuses a second start.
    if (!created && !record.vRequests.empty()) {
        fn_vPrintDiag(DIAG_ENGINE, "TaskSchedule: piece %u is already requested\n", piece);
        return false;
    }
    record.nIndex = piece;
    record.nDeadline = fn_nDeadlineMs(piece, m_cWindow, fn_fPieceTimeMs());
    if (!emergent) {
        NeighbourRecord* best = nullptr;
        for (auto& [peer, n] : m_mNeighbours)
            if (fn_bEligible(n, piece, false) && (!best || n.nBusy < best->nBusy))
                best = &n;
        // With no neighbour the record just made is erased again, so a piece is never in m_mPieces
        // without a request.
        if (!best) {
            m_mPieces.erase(at);
            return false;
        }
        fn_vAddRequest(*best, record, false, now);
        return true;
    }
    std::vector<NeighbourRecord*> eligible;
    std::vector<uint64_t> workloads;
    for (auto& [peer, n] : m_mNeighbours) {
        if (!fn_bEligible(n, piece, true))
            continue;
        eligible.push_back(&n);
        workloads.push_back(fn_nEmergentWorkload(n.nEmergent, n.fRate));
    }
    const size_t k = static_cast<size_t>(std::max(m_cSettings.nEmergentDownloaders, 0));
    // Up to nEmergentDownloaders neighbours with the lowest workload get the same piece; the first
    // to deliver it cancels the others in fn_vFinishPieces.
    const std::vector<size_t> kept = fn_vPickLeastLoaded(workloads, k);
    if (kept.empty()) {
        m_mPieces.erase(at);
        return false;
    }
    for (size_t i : kept)
        fn_vAddRequest(*eligible[i], record, true, now); // clears its ordinary requests first
    return true;
}

void TaskSchedule::fn_vReassignPiece(uint32_t piece, bool emergent, uint32_t best, int64_t now) {
    auto at = m_mPieces.find(piece);
    if (at == m_mPieces.end() || at->second.vRequests.empty())
        return;
    PieceRecord& record = at->second;
    if (emergent) {
        // For an emergent piece, the ordinary requests queued ahead of each of its requests are
        // cancelled, which moves it forward in those queues.
        std::vector<PieceRequest*> before;
        for (PieceRequest* mine : record.vRequests)
            for (auto& queued : mine->pNeighbour->lQueue) {
                if (queued.get() == mine)
                    break;
                if (!queued->bEmergent)
                    before.push_back(queued.get());
            }
        for (PieceRequest* request : before)
            fn_vRemoveRequest(request, true);
    }
    NeighbourRecord* target = nullptr;
    for (auto& entry : m_mNeighbours) {
        NeighbourRecord& n = entry.second;
        const int32_t count = emergent ? n.nEmergent : n.nRequests;
        // Only a neighbour that expects to be free before the current best request (nBusy below
        // best) and stays within its request limit can take over. The emergent count is used for
        // emergent pieces.
        if (!fn_bUsable(n, piece) || !fn_bAllowedFor(n, piece) || count >= fn_nRequestLimit(n) ||
            n.nBusy >= best)
            continue;
        // A neighbour already asked for this piece would only receive it twice.
        const bool serving =
            std::any_of(record.vRequests.begin(), record.vRequests.end(),
                        [&n](const PieceRequest* r) { return r->pNeighbour == &n; });
        if (!serving && (!target || n.nBusy < target->nBusy))
            target = &n;
    }
    if (!target)
        return;
    // The new request is expected to arrive before best; the earlier requests stay in place for an
    // emergent piece.
    fn_vAddRequest(*target, record, emergent, now);
    if (emergent)
        return;
    std::vector<PieceRequest*> others;
    // For an ordinary piece the request moves: all other requests are cancelled, so the target
    // holds the only one.
    for (PieceRequest* request : record.vRequests)
        if (request->pNeighbour != target)
            others.push_back(request);
    for (PieceRequest* request : others)
        fn_vRemoveRequest(request, true);
}

void TaskSchedule::fn_vReschedule(int64_t now) {
    // Requests the neighbour never answered go back to the pool of unrequested pieces.
    for (auto& [peer, n] : m_mNeighbours) {
        std::vector<PieceRequest*> stale;
        for (auto& request : n.lQueue)
            if (now - request->nSentAt > STALE_REQUEST_MS)
                stale.push_back(request.get());
        for (PieceRequest* request : stale)
            fn_vRemoveRequest(request, true);
    }
    // The keys are copied, because reassignments may remove entries from m_mPieces while it is
    // walked.
    std::vector<uint32_t> keys;
    keys.reserve(m_mPieces.size());
    for (const auto& [index, piece] : m_mPieces)
        keys.push_back(index);
    for (uint32_t index : keys) {
        auto at = m_mPieces.find(index);
        if (at == m_mPieces.end())
            continue;
        PieceRecord& record = at->second;
        const bool emergent = fn_bEmergentIndex(index);
        uint32_t best = BTVOD_SCHEDULE_NEVER;
        for (PieceRequest* request : record.vRequests) {
            if (!request->pNeighbour->bChokingUs)
                best = std::min(best, request->nExpected);
            // A piece that has come into the emergent window has its requests counted as emergent
            // from now on.
            if (emergent && !request->bEmergent) {
                request->bEmergent = true;
                ++request->pNeighbour->nEmergent;
            }
        }
        // Example: a deadline of 300 ms and a best expected time of 800 ms means the piece would
        // come late, so it is offered to a neighbour that is free sooner.
        if (record.nDeadline < best)
            fn_vReassignPiece(index, emergent, best, now);
    }
}

void TaskSchedule::fn_vRequestEmergent(int64_t now) {
    const int64_t play = std::max(m_cWindow.nPlayPiece, 0);
    const int64_t tail = std::max(m_cWindow.nTailStart, 0);
    const int64_t end = std::max(m_cWindow.nEndPiece, 0);
    std::vector<uint32_t> near, index;
    // The unrequested pieces of whole bytes are gathered: the play window, and the tail up to the
    // end piece. Byte rounding can take in a few pieces just outside these ranges.
    fn_vClearBitsInBytes(m_vRequestedOrPresent, m_nVodCount, static_cast<size_t>(play / 8),
                         static_cast<size_t>((play + m_cSettings.nEmergentPieces + 7) / 8), near);
    fn_vClearBitsInBytes(m_vRequestedOrPresent, m_nVodCount, static_cast<size_t>(tail / 8),
                         static_cast<size_t>((end + 7) / 8 + 1), index);
    size_t a = 0, b = 0;
    // The two lists are taken in turn, one piece from each per round, so the play position and the
    // tail are served together.
    while (a < near.size() || b < index.size()) {
        for (const std::vector<uint32_t>* list : {&near, &index}) {
            size_t& at = list == &near ? a : b;
            if (at >= list->size())
                continue;
            const uint32_t piece = (*list)[at++];
            // The two ranges can overlap, so a piece may already have been requested from the
            // other list.
            if (fn_bBitSet(m_vRequestedOrPresent, piece))
                continue;
            if (fn_bDownloadANewPiece(true, piece, now))
                fn_vSetBitOf(m_vRequestedOrPresent, piece);
        }
    }
}

void TaskSchedule::fn_vTryRequest(uint32_t piece, bool emergent, int64_t now, uint32_t& inFlight,
                                  int32_t& effort) {
    // Every attempt, granted or refused, costs the same: a run makes at most
    // ORDINARY_ATTEMPTS_PER_RUN of them, enough to refill the queues of fast
    // neighbours between two runs.
    if (fn_bDownloadANewPiece(emergent, piece, now)) {
        fn_vSetBitOf(m_vRequestedOrPresent, piece);
        ++inFlight;
    }
    // The effort counter grows for refused requests too.
    ++effort;
}

uint32_t TaskSchedule::fn_nInFlightBudget() const {
    // Each neighbour counts for its share of the setting, or for its whole queue
    // when its rate earns it a longer one.
    const int32_t share = std::max(m_cSettings.nPiecesPerNeighbour, 0);
    int64_t budget = 0;
    for (const auto& [peer, n] : m_mNeighbours)
        budget += std::max(share, fn_nRequestLimit(n));
    return static_cast<uint32_t>(std::min<int64_t>(MAX_IN_FLIGHT, budget));
}

void TaskSchedule::fn_vRequestOrdinary(int64_t now) {
    constexpr int32_t MAX_EFFORT = ORDINARY_ATTEMPTS_PER_RUN;
    const uint32_t budget = fn_nInFlightBudget();
    uint32_t inFlight = static_cast<uint32_t>(m_mPieces.size());
    int32_t effort = 0;
    auto scan = [&](size_t firstByte, size_t endByte) {
        size_t b = firstByte;
        // Budget and effort are tested per byte, so one byte can take up to seven attempts past
        // MAX_EFFORT.
        for (; b < endByte && inFlight < budget && effort < MAX_EFFORT; ++b) {
            // A full byte holds eight pieces that are present or in flight.
            if (m_vRequestedOrPresent[b] == 0xFF)
                continue;
            for (uint32_t k = 0; k < 8; ++k) {
                const uint64_t piece = uint64_t{b} * 8 + k;
                if (piece >= m_nVodCount)
                    break;
                if (!fn_bBitSet(m_vRequestedOrPresent, static_cast<uint32_t>(piece)))
                    fn_vTryRequest(static_cast<uint32_t>(piece), false, now, inFlight, effort);
            }
        }
        return b >= endByte;
    };
    const int64_t play = std::max(m_cWindow.nPlayPiece, 0);
    const size_t bytes = m_vRequestedOrPresent.size();
    // Rounded up, so the byte holding the end of the emergent window is left to
    // fn_vRequestEmergent.
    const size_t from = static_cast<size_t>((play + m_cSettings.nEmergentPieces + 7) / 8);
    // The pieces behind the play position are asked for only when the scan ahead of it reached the
    // end without running out of budget or effort.
    if (!scan(std::min(from, bytes), bytes))
        return;
    const int64_t missing = std::max(m_cWindow.nFirstMissing, 0);
    scan(std::min(static_cast<size_t>((missing + 7) / 8), bytes),
         std::min(static_cast<size_t>((play + 7) / 8), bytes));
}

void TaskSchedule::fn_vAdaptLimits() {
    for (auto& [peer, n] : m_mNeighbours) {
        n.nLimit =
            fn_nAdaptLimit(n.nLimit, n.fRate, n.fPreviousRate, m_cSettings.nPiecesPerNeighbour);
        // The rate is saved so the next adaptation can compare against it.
        n.fPreviousRate = n.fRate;
    }
}

void TaskSchedule::fn_vPurge(int64_t now) {
    std::erase_if(m_mNeighbours, [&](const auto& entry) {
        const NeighbourRecord& n = entry.second;
        // A gone neighbour is kept for GONE_KEEP_MS and while it still holds requests, so pointers
        // in piece records never dangle.
        return n.bGone && now - n.nGoneTime > GONE_KEEP_MS && n.lQueue.empty();
    });
}

void TaskSchedule::fn_vFinishPieces(const PeerAddress& peer, const std::vector<uint32_t>& pieces) {
    for (uint32_t v : pieces) {
        if (v >= m_nVodCount)
            continue;
        // Only the first arrival is recorded, so the ledger knows which peer supplied each VOD
        // piece of a torrent piece.
        if (!fn_bBitSet(m_vPresent, v))
            m_cLedger.fn_vRecord(fn_nTorrentPieceOf(v), v, peer);
        auto at = m_mPieces.find(v);
        if (at == m_mPieces.end())
            continue;
        // The list is copied, because each removal edits it and the last one erases the piece
        // record.
        std::vector<PieceRequest*> requests = at->second.vRequests;
        for (PieceRequest* request : requests) {
            NeighbourRecord& n = *request->pNeighbour;
            if (n.cPeer != peer) {
                // Other neighbours' requests for the piece are cancelled, since the piece has
                // arrived.
                fn_vRemoveRequest(request, true);
                continue;
            }
            // Requests the neighbour skipped are sent again, behind the others.
            std::vector<PieceRequest*> skipped;
            for (auto& queued : n.lQueue) {
                if (queued.get() == request)
                    break;
                skipped.push_back(queued.get());
            }
            for (PieceRequest* earlier : skipped)
                fn_vResendRequest(earlier);
            // The request that was answered is removed without a cancel.
            fn_vRemoveRequest(request, false);
        }
        fn_vSetBitOf(m_vPresent, v);
        fn_vSetBitOf(m_vRequestedOrPresent, v);
        const uint32_t torrentPiece = fn_nTorrentPieceOf(v);
        uint32_t first = 0, last = 0;
        fn_vVodRangeOf(torrentPiece, first, last);
        bool all = true;
        for (uint32_t i = first; i <= last && all; ++i)
            all = fn_bBitSet(m_vPresent, i);
        // Once every VOD piece of its torrent piece is present, the torrent piece awaits the
        // host's check.
        if (all)
            m_sAwaitingCheck.insert(torrentPiece);
        fn_vPrintDiag(DIAG_TRACE,
                      "finish piece ( %d ) from %s:%d. when requesting pieces count is : %d.\n",
                      static_cast<int>(v), peer.sAddress.c_str(), peer.usPort,
                      static_cast<int>(m_mPieces.size()));
    }
}

void TaskSchedule::fn_vReject(const std::vector<PeerAddress>& peers) {
    for (const PeerAddress& peer : peers) {
        auto n = m_mNeighbours.find(peer);
        if (n != m_mNeighbours.end())
            n->second.bGone = true; // not asked again before its close arrives
        fn_vPrintDiag(DIAG_ENGINE, "TaskSchedule: %s:%d sent wrong data for task %d, dropped\n",
                      peer.sAddress.c_str(), peer.usPort, m_cInfo.nTaskKey);
        m_pHost->fn_vRejectPeer(m_cInfo.nTaskKey, peer);
    }
}

void TaskSchedule::fn_vCheckVerification() {
    std::vector<BTVODFailedPiece> failed;
    m_pHost->fn_vTakeFailedPieces(m_cInfo.nTaskKey, failed);
    for (const BTVODFailedPiece& piece : failed) {
        const uint32_t p = piece.nPiece;
        m_sAwaitingCheck.erase(p);
        uint32_t first = 0, last = 0;
        fn_vVodRangeOf(p, first, last);
        if (first >= m_nVodCount)
            continue;
        for (uint32_t v = first; v <= last; ++v) {
            fn_vClearBitOf(m_vPresent, v);
            // A VOD piece still in flight keeps its requested bit, so it is not requested twice.
            if (!m_mPieces.count(v))
                fn_vClearBitOf(m_vRequestedOrPresent, v);
        }
        // The supply counts are taken before the ledger is told of the failure in the next line.
        const std::map<PeerAddress, uint32_t> supplied = m_cLedger.fn_mSupplied(p);
        fn_vReject(m_cLedger.fn_vFailed(p, first, last - first + 1, piece.vVodDigests));
        // The torrent piece is pinned to a usable neighbour that supplied the fewest of its
        // pieces, or unpinned when none is usable.
        fn_vPin(p, supplied);
    }
    std::vector<uint32_t> verified;
    for (uint32_t p : m_sAwaitingCheck)
        if (m_pHost->fn_bHasTorrentPiece(m_cInfo.nTaskKey, p))
            verified.push_back(p);
    for (uint32_t p : verified) {
        m_sAwaitingCheck.erase(p);
        m_mPinned.erase(p);
        uint32_t first = 0, last = 0;
        fn_vVodRangeOf(p, first, last);
        std::vector<BTVODPieceDigest> right;
        // The correct VOD digests are fetched only when the ledger holds evidence for the piece.
        // If they cannot be fetched, an empty list is passed.
        if (m_cLedger.fn_bHasEvidence(p) && !m_pHost->fn_bGetVodDigests(m_cInfo.nTaskKey, p, right))
            right.clear();
        fn_vReject(m_cLedger.fn_vVerified(p, first, right));
    }
    // The host announces all pieces verified in this call together.
    if (!verified.empty())
        m_pHost->fn_vAnnounceHave(m_cInfo.nTaskKey, verified);
}

void TaskSchedule::fn_vPeerGone(const PeerAddress& peer, int64_t now) {
    auto at = m_mNeighbours.find(peer);
    if (at == m_mNeighbours.end())
        return;
    // The requests are dropped without a cancel, since the connection is gone; nGoneTime starts
    // the purge delay.
    fn_vRemoveAllRequests(at->second, false);
    at->second.bGone = true;
    at->second.nGoneTime = now;
}

void TaskSchedule::fn_vPeerConnected(const PeerAddress& peer) {
    auto at = m_mNeighbours.find(peer);
    // Only a peer the schedule already knows is revived; new peers come in through fn_vRefresh.
    if (at != m_mNeighbours.end())
        at->second.bGone = false;
}

void TaskSchedule::fn_vPeerChoked(const PeerAddress& peer) {
    auto at = m_mNeighbours.find(peer);
    if (at == m_mNeighbours.end())
        return;
    at->second.bChokingUs = true;
    // A zero rate makes the neighbour look slow until the next snapshot gives it a rate again.
    at->second.fRate = 0;
    // A peer that chokes discards the requests it holds: ask for them elsewhere.
    fn_vRemoveAllRequests(at->second, false);
}
