// The program server side of the program client: the table of programs this
// client offers, the changes the server has not yet learned, and the usage records
// waiting for delivery. Every contact period, when no connection to the server is
// open, it connects; the connection sends the changes and the records and answers
// the server's torrent requests.
#pragma once

#include "CConnectionsPool.h"
#include "FinalContact.h"
#include "ProgServerFrames.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CByteBuffer;
class CProtocol;

class CProgClientConnPool : public CConnectionsPool {
public:
    // `protocol` holds the local address the server is told (the listener's).
    CProgClientConnPool(CNetEngine* engine, const CProtocol* protocol);
    // Leaves the engine first: its tick must not run on a half-destroyed pool.
    ~CProgClientConnPool() override { fn_vLeaveEngine(); }

    void AddProgram(const ProgramRecord& record, const std::string& torrentPath);
    // Video on demand only; true when the program is in the table.
    bool MarkProgram(const ProgramRecord& record);
    // 0 added, 1 not a live record, 2 already present.
    int AddLiveProgram(const ProgramRecord& record);
    void RemoveProgram(const ProgramRecord& record);
    void WriteUsageRecord(const std::string& text);

    // Appends the torrent file of a registered video-on-demand program to `reply`.
    [[nodiscard]] bool fn_bGetLProgTorrent(const ProgramRecord& record, CByteBuffer* reply);

    // Waits for an open contact to end, then, when changes or records are still
    // queued, has the timer thread make one contact at once and waits for the
    // server to close it; never longer than `limit` in all. Called from another
    // thread than the engine's while the engine runs.
    [[nodiscard]] FinalContact fn_eFinalContact(std::chrono::milliseconds limit);

    // The contact, then the connections' ticks.
    bool fn_bOnTimer() override;
    // Also while a contact was asked for and not yet made.
    [[nodiscard]] bool fn_bHasPeriodicWorkDue() override;
    CConnection* fn_pCreateConnection() override;

    // For the connection: what the next contact sends (each taken whole, leaving it
    // empty), the local address, and the rebuild after a contact that failed.
    std::vector<ProgramChange> fn_vTakeChanges();
    std::string fn_sTakeReport();
    void fn_vGetLocalAddress(std::string& address, uint16_t& port) const;
    // Replaces the change queue by a restart followed by the whole table.
    void fn_vRebuildChanges();
    // Puts changes and records a contact took but did not deliver back in front of
    // what was queued since.
    void fn_vGiveBack(std::vector<ProgramChange> changes, std::string report);
    // The contact's connection ended (after giving back or rebuilding its state).
    void fn_vContactEnded();

private:
    struct ProgramKey {
        ProgramId aId;
        int32_t nKind;
        auto operator<=>(const ProgramKey&) const = default;
    };
    struct ProgramEntry {
        ProgramRecord cRecord;
        bool bMarked = false;
        std::string sTorrentPath;
    };
    static ProgramKey fn_cKeyOf(const ProgramRecord& record);
    // Connects to the server; on failure rebuilds the changes and ends the contact.
    void fn_vMakeContact();
    [[nodiscard]] bool fn_bHasPendingState();

    // Where the pool's one contact stands, for the final contact's waiter.
    enum class ContactState { Idle, Asked, Open };

    const CProtocol* m_pProtocol;
    std::mutex m_mxTable;
    std::map<ProgramKey, ProgramEntry> m_mPrograms;
    std::vector<ProgramChange> m_vChanges{ProgramChange{}};
    std::string m_sReport;
    int64_t m_nLastContact = 0;
    std::mutex m_mxContact;
    std::condition_variable m_cvContact;
    ContactState m_eContact = ContactState::Idle;
    // Mirrors m_eContact == Asked for the timer thread's lock-free look.
    std::atomic<bool> m_bContactAsked{false};
};
