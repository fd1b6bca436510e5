// One downloading task as the scheduler sees it: the VOD pieces in flight with
// their deadlines and requests, the neighbours with their request queues and
// expected busy times, and which pieces are requested or present. Every decision
// of the scheduler for one task is made here; its outputs go to the host.
#pragma once

#include "BTVODNeighbourState.h"
#include "BTVODScheduleMath.h"
#include "BTVODStoreRecords.h"
#include "BTVODTaskInfo.h"
#include "CBTVODSupplierLedger.h"
#include "CIntfSchedulerHost.h"
#include "PeerAddress.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

// Values the scheduler reads from the module variables on every run.
struct ScheduleSettings {
    int32_t nEmergentPieces = 32;     // "BTVOD:g_nBTVOD_EMERGENT_PIECE_COUNT"
    int32_t nEmergentDownloaders = 2; // "BTVOD:g_nBTVOD_EMERGENT_DOWNLOADERS"
    int32_t nPiecesPerNeighbour = 32; // "BTVOD:g_nBTVOD_AVPIECES_PERNB"
};

struct PieceRecord;
struct NeighbourRecord;

struct PieceRequest {
    bool bEmergent = false;
    uint32_t nExpected = 0; // ms until it is expected
    int64_t nSentAt = 0;    // ms
    PieceRecord* pPiece = nullptr;
    NeighbourRecord* pNeighbour = nullptr;
    std::list<std::unique_ptr<PieceRequest>>::iterator itQueue;
};

struct PieceRecord {
    uint32_t nIndex = 0;
    uint32_t nDeadline = 0;               // ms, 0 = at once
    std::vector<PieceRequest*> vRequests; // most recent first
};

struct NeighbourRecord {
    static constexpr int32_t INITIAL_LIMIT = 8;

    PeerAddress cPeer;
    bool bGone = false;
    int64_t nGoneTime = 0; // ms
    // Copied from the neighbour snapshot at each refresh.
    bool bLan = false;
    CBTVODBlockBitmap cPieces;
    bool bChokingUs = false;
    float fRate = 0; // average download rate, bytes per second
    uint32_t nBusy = 0;
    int32_t nEmergent = 0;
    int32_t nRequests = 0;
    int32_t nLimit = INITIAL_LIMIT;
    float fPreviousRate = 0;
    // Requests in the order they were (re)sent; owns them.
    std::list<std::unique_ptr<PieceRequest>> lQueue;
};

class TaskSchedule {
public:
    // A neighbour's record is dropped this long after it went.
    static constexpr int64_t GONE_KEEP_MS = 30000;
    // A request unanswered this long is withdrawn and the piece asked for again.
    static constexpr int64_t STALE_REQUEST_MS = 30000;
    // Attempts at new ordinary requests per run, granted or refused.
    static constexpr int32_t ORDINARY_ATTEMPTS_PER_RUN = 160;
    // Pieces of one task in flight at most.
    static constexpr int64_t MAX_IN_FLIGHT = 1000;

    // `presentBits` holds the store's VOD-piece bits from piece 0.
    TaskSchedule(const BTVODTaskInfo& info, CIntfSchedulerHost* host,
                 const std::vector<uint8_t>& presentBits);
    TaskSchedule(const TaskSchedule&) = delete;
    TaskSchedule& operator=(const TaskSchedule&) = delete;

    // Torrent pieces present at start whose check the store has not finished: their
    // HAVE waits for it.
    void fn_vAwaitChecks();

    void fn_vRefresh(const BTVODNeighbourSnapshot& snapshot);
    void fn_vSetWindow(const PlaybackWindow& window) { m_cWindow = window; }
    void fn_vSetSettings(const ScheduleSettings& settings) { m_cSettings = settings; }
    void fn_vUpdateDeadlines();
    void fn_vUpdateBusyTimes();
    void fn_vReschedule(int64_t now);
    void fn_vRequestEmergent(int64_t now);
    void fn_vRequestOrdinary(int64_t now);
    void fn_vAdaptLimits();
    void fn_vPurge(int64_t now);
    // HAVEs for torrent pieces the store verified; wrong ones asked for again and
    // their suppliers judged.
    void fn_vCheckVerification();

    // Messages.
    void fn_vFinishPieces(const PeerAddress& peer, const std::vector<uint32_t>& pieces);
    void fn_vPeerGone(const PeerAddress& peer, int64_t now);
    void fn_vPeerConnected(const PeerAddress& peer);
    void fn_vPeerChoked(const PeerAddress& peer);

    void fn_vCancelAll();
    bool fn_bDownloadANewPiece(bool emergent, uint32_t piece, int64_t now);

    // Views for the scheduler and its tests.
    const BTVODTaskInfo& fn_rInfo() const { return m_cInfo; }
    const PlaybackWindow& fn_rWindow() const { return m_cWindow; }
    const std::map<uint32_t, PieceRecord>& fn_rPieces() const { return m_mPieces; }
    const std::map<PeerAddress, NeighbourRecord>& fn_rNeighbours() const { return m_mNeighbours; }
    bool fn_bRequestedOrPresent(uint32_t piece) const {
        return fn_bBitSet(m_vRequestedOrPresent, piece);
    }
    bool fn_bPresent(uint32_t piece) const { return fn_bBitSet(m_vPresent, piece); }
    const std::vector<uint8_t>& fn_rRequestedOrPresentBits() const { return m_vRequestedOrPresent; }
    uint32_t fn_nVodPieceCount() const { return m_nVodCount; }
    double fn_fPieceTimeMs() const { return ::fn_fPieceTimeMs(m_cWindow.fBitRate); }
    const std::set<uint32_t>& fn_rAwaitingCheck() const { return m_sAwaitingCheck; }
    const std::map<uint32_t, PeerAddress>& fn_rPinned() const { return m_mPinned; }

private:
    uint32_t fn_nTorrentPieceOf(uint32_t vodPiece) const;
    void fn_vVodRangeOf(uint32_t torrentPiece, uint32_t& first, uint32_t& last) const;
    // Requests the neighbour may have outstanding (fn_nPipelineLimit).
    int32_t fn_nRequestLimit(const NeighbourRecord& n) const;
    // Pieces in flight the ordinary pass may reach.
    uint32_t fn_nInFlightBudget() const;
    bool fn_bEligible(const NeighbourRecord& n, uint32_t piece, bool emergent) const;
    // Whether the neighbour may be asked for the VOD piece: a torrent piece that
    // failed is fetched again from one neighbour alone while that one is usable.
    bool fn_bAllowedFor(const NeighbourRecord& n, uint32_t piece) const;
    bool fn_bUsable(const NeighbourRecord& n, uint32_t piece) const;
    // Picks the one neighbour that fetches a failed torrent piece again: one that
    // supplied none of it if there is one, else the one that supplied least.
    void fn_vPin(uint32_t torrentPiece, const std::map<PeerAddress, uint32_t>& supplied);
    bool fn_bHasPiece(const NeighbourRecord& n, uint32_t piece) const;
    bool fn_bEmergentIndex(uint32_t piece) const;

    void fn_vAddRequest(NeighbourRecord& n, PieceRecord& piece, bool emergent, int64_t now);
    // Unlinks and destroys the request; erases its piece record when it was the last.
    void fn_vRemoveRequest(PieceRequest* request, bool cancel);
    void fn_vResendRequest(PieceRequest* request);
    void fn_vRemoveOrdinaryRequests(NeighbourRecord& n);
    void fn_vRemoveAllRequests(NeighbourRecord& n, bool cancel);
    void fn_vReassignPiece(uint32_t piece, bool emergent, uint32_t best, int64_t now);
    void fn_vReject(const std::vector<PeerAddress>& peers);
    void fn_vTryRequest(uint32_t piece, bool emergent, int64_t now, uint32_t& inFlight,
                        int32_t& effort);

    BTVODTaskInfo m_cInfo;
    CIntfSchedulerHost* m_pHost;
    ScheduleSettings m_cSettings;
    PlaybackWindow m_cWindow;
    uint32_t m_nVodCount = 0;
    uint32_t m_nVodPerTorrentPiece = 1;
    std::map<uint32_t, PieceRecord> m_mPieces;
    std::map<PeerAddress, NeighbourRecord> m_mNeighbours;
    std::vector<uint8_t> m_vRequestedOrPresent;
    std::vector<uint8_t> m_vPresent;
    // Torrent pieces whose VOD pieces all arrived, waiting for the store's check.
    std::set<uint32_t> m_sAwaitingCheck;
    // Failed torrent pieces and the neighbour that alone fetches each again.
    std::map<uint32_t, PeerAddress> m_mPinned;
    CBTVODSupplierLedger m_cLedger;
};
