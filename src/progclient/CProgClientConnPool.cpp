/*
 * Keeps the program table, the queue of changes not yet sent to the program server and the pending
 * usage report, all under m_mxTable, and runs the contacts that deliver them. A contact is one
 * connection to the configured server. The timer makes it when the contact period has passed or a
 * contact was asked for, provided no connection is open or pending. fn_eFinalContact asks for one
 * and waits on m_cvContact until fn_vContactEnded. Connections empty the queues with
 * fn_vTakeChanges and fn_sTakeReport and put them back in front with fn_vGiveBack;
 * fn_vRebuildChanges refills the queue from the table.
 */
#include "CProgClientConnPool.h"

#include "CByteBuffer.h"
#include "CProgClientConnection.h"
#include "CProgClientModuleVar.h"
#include "CProtocol.h"
#include "CTimeService.h"
#include "Diagnostics.h"
#include "ProgClientLimits.h"
#include "WholeFile.h"

#include <cstring>

CProgClientConnPool::CProgClientConnPool(CNetEngine* engine, const CProtocol* protocol)
    : CConnectionsPool(engine), m_pProtocol(protocol) {}

// The key is the record's id bytes plus its kind, so the same id under two kinds gives two
// entries.
CProgClientConnPool::ProgramKey CProgClientConnPool::fn_cKeyOf(const ProgramRecord& record) {
    ProgramKey key;
    std::memcpy(key.aId.data(), record.aId, key.aId.size());
    key.nKind = record.nKind;
    return key;
}

void CProgClientConnPool::AddProgram(const ProgramRecord& record, const std::string& torrentPath) {
    std::lock_guard<std::mutex> lock(m_mxTable);
    ProgramEntry entry;
    entry.cRecord = record;
    // Only video-on-demand programs keep a torrent path, and fn_bGetLProgTorrent answers only for
    // them.
    if (record.nKind == PROGRAM_KIND_VOD)
        entry.sTorrentPath = torrentPath;
    // A record already in the table is left unchanged and queues no change.
    if (m_mPrograms.emplace(fn_cKeyOf(record), std::move(entry)).second)
        m_vChanges.push_back({CHANGE_ADDED, record});
}

bool CProgClientConnPool::MarkProgram(const ProgramRecord& record) {
    if (record.nKind != PROGRAM_KIND_VOD)
        return false;
    std::lock_guard<std::mutex> lock(m_mxTable);
    auto found = m_mPrograms.find(fn_cKeyOf(record));
    if (found == m_mPrograms.end())
        return false;
    // Returns true for any known program, even one marked already, but queues CHANGE_MARKED only
    // the first time.
    if (!found->second.bMarked) {
        found->second.bMarked = true;
        m_vChanges.push_back({CHANGE_MARKED, record});
    }
    return true;
}

int CProgClientConnPool::AddLiveProgram(const ProgramRecord& record) {
    if (record.nKind != PROGRAM_KIND_LIVE)
        return 1;
    std::lock_guard<std::mutex> lock(m_mxTable);
    ProgramEntry entry;
    entry.cRecord = record;
    // Live programs enter already marked; the result is 0 when added, 1 for a record of another
    // kind, 2 when the key is taken.
    entry.bMarked = true;
    if (!m_mPrograms.emplace(fn_cKeyOf(record), std::move(entry)).second)
        return 2;
    m_vChanges.push_back({CHANGE_LIVE_MARKED, record});
    return 0;
}

void CProgClientConnPool::RemoveProgram(const ProgramRecord& record) {
    std::lock_guard<std::mutex> lock(m_mxTable);
    // A removal is queued only for a program that was there.
    if (m_mPrograms.erase(fn_cKeyOf(record)))
        m_vChanges.push_back({CHANGE_REMOVED, record});
}

void CProgClientConnPool::WriteUsageRecord(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mxTable);
    // Reports accumulate until a connection takes them.
    m_sReport += text;
}

bool CProgClientConnPool::fn_bGetLProgTorrent(const ProgramRecord& record, CByteBuffer* reply) {
    if (record.nKind != PROGRAM_KIND_VOD)
        return false;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_mxTable);
        auto found = m_mPrograms.find(fn_cKeyOf(record));
        if (found == m_mPrograms.end())
            return false;
        // The path is copied so the file is read without holding the table lock.
        path = found->second.sTorrentPath;
    }
    // The file's bytes go straight after what the reply holds already (the id).
    uint8_t* end = nullptr;
    size_t size = 0;
    std::string reason;
    const FileReadResult read = fn_eReadWholeFile(
        path, PROGRAM_TORRENT_MAX,
        [&](size_t n) -> uint8_t* {
            size = n;
            if (!reply->fn_bReserve(n) || !reply->fn_bGetEndPtr(end)) {
                fn_vPrintDiag(
                    DIAG_ENGINE,
                    "fatal error happened in CProgClientConnPool::fn_bGetLProgTorrent when "
                    "reserve some space from the buffer!\n");
                end = nullptr;
            }
            return end;
        },
        &reason);
    switch (read) {
    case FILE_READ_OK:
        // The bytes were written past the buffer's length; extending it to end + size makes them
        // part of the reply. An empty file adds nothing and succeeds.
        return size == 0 || reply->fn_bExtendTo(end + size);
    case FILE_READ_MISSING:
    case FILE_READ_UNOPENED:
        fn_vPrintDiag(
            DIAG_ENGINE,
            "fail to open torrentfile in CProgClientConnPool::fn_bGetLProgTorrent,with the "
            "file name : %s\n",
            path.c_str());
        return false;
    case FILE_READ_TOO_LARGE:
        fn_vPrintDiag(DIAG_ENGINE, "torrent file not sent, larger than a torrent may be: %s\n",
                      reason.c_str());
        return false;
    // A read failure returns false with no message of its own.
    case FILE_READ_FAILED:
        break;
    }
    return false;
}

bool CProgClientConnPool::fn_bOnTimer() {
    const int64_t now = fn_nNowMillis();
    // Example: a period of 30000 ms and a last contact at 100000 make the contact due from 100001
    // + 30000 = 130001.
    const bool due = now - m_nLastContact > g_nDEF_PEER_CONTACT_PERIOD.load();
    if (!fn_bIsStopped() && (due || m_bContactAsked.load())) {
        // A contact is made only when no connection is open or pending. While one is busy, a due
        // period restarts the clock so the next try waits a full period; an asked contact stays
        // asked and is tried on a later tick.
        if (fn_nGetConnectionCount() == 0 && fn_nGetPendingCount() == 0) {
            fn_vMakeContact();
            m_nLastContact = now;
        } else if (due) {
            m_nLastContact = now;
        }
    }
    return CConnectionsPool::fn_bOnTimer();
}

bool CProgClientConnPool::fn_bHasPeriodicWorkDue() {
    // An asked contact counts as work due, besides whatever the base reports.
    return m_bContactAsked.load() || CConnectionsPool::fn_bHasPeriodicWorkDue();
}

void CProgClientConnPool::fn_vMakeContact() {
    {
        std::lock_guard<std::mutex> lock(m_mxContact);
        // State and flag change under m_mxContact before the connect, so fn_eFinalContact, when it
        // next checks, sees the contact under way rather than asked.
        m_eContact = ContactState::Open;
        m_bContactAsked = false;
    }
    CConnection* connection = fn_pCreateConnection();
    if (connection->fn_bConnect(g_sPROGSERVER_ADDR.fn_sGet().c_str(), g_usPROGSERVER_PORT.load())) {
        fn_vAddConnection(connection);
    } else {
        // Its close rebuilds the changes and ends the contact.
        connection->fn_vDestroy();
    }
}

void CProgClientConnPool::fn_vContactEnded() {
    {
        std::lock_guard<std::mutex> lock(m_mxContact);
        m_eContact = ContactState::Idle;
    }
    // Wakes fn_eFinalContact, which then checks whether the pending state went out.
    m_cvContact.notify_all();
}

bool CProgClientConnPool::fn_bHasPendingState() {
    std::lock_guard<std::mutex> lock(m_mxTable);
    return !m_vChanges.empty() || !m_sReport.empty();
}

// m_mxContact is held while fn_bHasPendingState takes m_mxTable, so code holding m_mxTable must
// never wait for m_mxContact.
FinalContact CProgClientConnPool::fn_eFinalContact(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool asked = false;
    std::unique_lock<std::mutex> lock(m_mxContact);
    for (;;) {
        // Traced: Idle with nothing pending returns NothingPending at once. With state pending, it
        // asks for a contact and waits; when that contact ends, the loop returns Delivered if the
        // queues are empty and Undelivered otherwise. A contact already Open at the call is waited
        // out first.
        if (m_eContact == ContactState::Idle) {
            if (!fn_bHasPendingState())
                return asked ? FinalContact::Delivered : FinalContact::NothingPending;
            // A contact of ours that ended with state still queued failed; one only.
            if (asked)
                return FinalContact::Undelivered;
            asked = true;
            m_eContact = ContactState::Asked;
            m_bContactAsked = true;
        }
        // Spurious wake-ups just loop; a timeout that finds the contact already ended also loops,
        // so the outcome is still judged.
        if (m_cvContact.wait_until(lock, deadline) == std::cv_status::timeout &&
            m_eContact != ContactState::Idle) {
            // An Open contact is left to finish on its own.
            if (m_eContact == ContactState::Asked) {
                // Never made (the engine does not tick): no later contact comes of it.
                m_eContact = ContactState::Idle;
                m_bContactAsked = false;
            }
            return FinalContact::TimedOut;
        }
    }
}

CConnection* CProgClientConnPool::fn_pCreateConnection() {
    // Each contact gets a new CProgClientConnection bound to this pool.
    return new CProgClientConnection(this);
}

std::vector<ProgramChange> CProgClientConnPool::fn_vTakeChanges() {
    std::lock_guard<std::mutex> lock(m_mxTable);
    std::vector<ProgramChange> changes;
    // Swapping empties the queue and moves the changes out without copying them.
    changes.swap(m_vChanges);
    return changes;
}

std::string CProgClientConnPool::fn_sTakeReport() {
    std::lock_guard<std::mutex> lock(m_mxTable);
    std::string report;
    report.swap(m_sReport);
    return report;
}

void CProgClientConnPool::fn_vGetLocalAddress(std::string& address, uint16_t& port) const {
    // Without a protocol the address is empty and the port 0.
    address = m_pProtocol ? m_pProtocol->fn_sLocalAddress() : std::string();
    port = m_pProtocol ? m_pProtocol->fn_usLocalPort() : 0;
}

void CProgClientConnPool::fn_vRebuildChanges() {
    std::lock_guard<std::mutex> lock(m_mxTable);
    // The queue is replaced, not extended. It starts with one default ProgramChange, then the
    // table in key order: each video-on-demand program as added, plus marked when it is marked,
    // and each other program as live-marked or added.
    m_vChanges.assign(1, ProgramChange{});
    for (const auto& [key, entry] : m_mPrograms) {
        if (entry.cRecord.nKind == PROGRAM_KIND_VOD) {
            m_vChanges.push_back({CHANGE_ADDED, entry.cRecord});
            if (entry.bMarked)
                m_vChanges.push_back({CHANGE_MARKED, entry.cRecord});
        } else {
            m_vChanges.push_back(
                {entry.bMarked ? CHANGE_LIVE_MARKED : CHANGE_ADDED, entry.cRecord});
        }
    }
}

void CProgClientConnPool::fn_vGiveBack(std::vector<ProgramChange> changes, std::string report) {
    std::lock_guard<std::mutex> lock(m_mxTable);
    // Given-back items go before anything queued since: taken [A, B] with [C] queued since gives
    // [A, B, C]; the report text is put in front the same way.
    changes.insert(changes.end(), m_vChanges.begin(), m_vChanges.end());
    m_vChanges.swap(changes);
    m_sReport.insert(0, report);
}
