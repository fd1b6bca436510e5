// One contact of a program client, without its socket: bytes from the client go in,
// frames are cut off and checked, and what the contact asks of the server comes out
// as data: bytes to send (the outbox) and storage jobs. The contact runs
//   handshake -> local address, changes, report -> [torrent requests -> replies] -> close
// and refuses (ends) on a missing handshake, a frame of length 0 or beyond its
// type's bound, or messages out of order.
#pragma once

#include "CByteBuffer.h"
#include "ProgServerFrames.h"

#include <cstdint>
#include <set>
#include <string>
#include <variant>
#include <vector>

// A client as the server keeps it: the address it contacts from and the listening
// port it reports.
struct ClientKey {
    std::string sAddress;
    uint16_t usPort = 0;
};

// The client's program table changes; the server answers with the video-on-demand
// ids whose torrents it lacks (fn_eOnChangesApplied).
struct ChangesJob {
    ClientKey cClient;
    std::string sReportedAddress;
    std::vector<ProgramChange> vChanges;
};
// A report text, to be parsed into usage records and stored.
struct ReportJob {
    ClientKey cClient;
    std::string sText;
};
// A torrent reply to a request of this contact, to be checked and stored.
struct TorrentJob {
    ClientKey cClient;
    ProgramId aId{};
    std::string sTorrent;
};
using ContactJob = std::variant<ChangesJob, ReportJob, TorrentJob>;

enum ContactState {
    CONTACT_AWAIT_HANDSHAKE,
    CONTACT_AWAIT_STATE,    // the local address, the changes and the report
    CONTACT_AWAIT_TORRENTS, // the replies to the torrent request
    CONTACT_CLOSING,        // the close request is queued
    CONTACT_REFUSED,
};

enum ContactStep {
    STEP_CONTINUE,
    STEP_FINISHED, // the close request is in the outbox: send it, then close
    STEP_REFUSED,  // bad input: close at once (fn_sRefusal says why)
};

class CProgContact {
public:
    explicit CProgContact(std::string remoteAddress);

    // Takes bytes from the client and handles every whole frame among them.
    [[nodiscard]] ContactStep fn_eReceive(const uint8_t* data, size_t size);
    // The server stored the changes; `missing` are the client's video-on-demand ids
    // whose torrents it does not hold.
    [[nodiscard]] ContactStep fn_eOnChangesApplied(const std::vector<ProgramId>& missing);

    CByteBuffer& fn_rOutbox() { return m_cOutbox; }
    std::vector<ContactJob> fn_vTakeJobs();
    ContactState fn_eState() const { return m_eState; }
    const std::string& fn_sRefusal() const { return m_sRefusal; }
    size_t fn_nBuffered() const { return m_cReceived.fn_nLength(); }
    const std::string& fn_sRemoteAddress() const { return m_cClient.sAddress; }

private:
    // The largest frame (length field) a message of this type may have.
    static size_t fn_nFrameLimit(uint8_t type);
    ContactStep fn_eHandleFrame(uint8_t type, const uint8_t* payload, size_t size);
    ContactStep fn_eTorrentReply(const uint8_t* payload, size_t size);
    ContactStep fn_eRefuse(std::string reason);
    // Queues the close request once everything the contact waits for is there.
    ContactStep fn_eFinishWhenDone();
    void fn_vSend(int32_t type, const CByteBuffer& payload);

    ContactState m_eState = CONTACT_AWAIT_HANDSHAKE;
    ClientKey m_cClient;
    std::string m_sReportedAddress;
    bool m_bHaveAddress = false;
    bool m_bChangesSent = false;
    bool m_bChangesApplied = false;
    bool m_bHaveReport = false;
    std::set<ProgramId> m_setRequested;
    CByteBuffer m_cReceived;
    CByteBuffer m_cOutbox;
    std::vector<ContactJob> m_vJobs;
    std::string m_sRefusal;
};
