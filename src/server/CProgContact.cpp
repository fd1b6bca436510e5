/*
 * Implements a program-client contact as a byte-driven state machine with no I/O of its own.
 * fn_eReceive appends bytes to m_cReceived and cuts off frames: a 4-byte big-endian length, a type
 * byte, then the payload. Each frame goes to fn_eHandleFrame, which advances m_eState and queues
 * storage jobs; the caller drains the jobs with fn_vTakeJobs and sends m_cOutbox. After the server
 * stores the changes it calls fn_eOnChangesApplied, which may send a torrent request and wait for
 * replies. fn_eFinishWhenDone queues the close request only once the changes are applied and the
 * report has arrived. A refusal clears the input and is final.
 */
#include "CProgContact.h"

#include "ClientMessageReader.h"
#include "InfoHash.h"
#include "ServerLimits.h"
#include "ServerLog.h"

#include <algorithm>
#include <cstring>

CProgContact::CProgContact(std::string remoteAddress) {
    m_cClient.sAddress = std::move(remoteAddress);
}

// Per-type bounds stop a client from filling the buffer with a large frame for a message that is
// small. The leading 1 counts the type byte, so a handshake frame may be only the type plus the
// exact text, and a torrent end only the type. Unknown types get PROG_OTHER_FRAME_MAX.
size_t CProgContact::fn_nFrameLimit(uint8_t type) {
    switch (type) {
    case PROG_MSG_HANDSHAKE:
        return 1 + std::strlen(PROG_HANDSHAKE_TEXT);
    case PROG_MSG_LOCAL_ADDRESS:
        return 1 + 4 + PROG_ADDRESS_TEXT_MAX + 2;
    case PROG_MSG_CHANGES:
    case PROG_MSG_REPORT:
        return PROG_FRAME_MAX;
    case PROG_MSG_TORRENT_REPLY:
        return 1 + sizeof(ProgramId) + PROGRAM_TORRENT_MAX;
    case PROG_MSG_TORRENT_END:
        return 1;
    default:
        return PROG_OTHER_FRAME_MAX;
    }
}

ContactStep CProgContact::fn_eReceive(const uint8_t* data, size_t size) {
    // Refusal is final: later bytes are ignored and not buffered.
    if (m_eState == CONTACT_REFUSED)
        return STEP_REFUSED;
    if (!m_cReceived.fn_bAppendBytes(data, size))
        return fn_eRefuse("its bytes could not be buffered");
    // Bytes arriving after the close request is queued are still framed but no longer handled, and
    // the caller keeps seeing STEP_FINISHED.
    ContactStep step = m_eState == CONTACT_CLOSING ? STEP_FINISHED : STEP_CONTINUE;
    for (;;) {
        const uint8_t* front = m_cReceived.fn_pData();
        const size_t length = m_cReceived.fn_nLength();
        // The type byte bounds the frame as soon as it is there; before that only the
        // overall bound applies.
        const size_t limit = length >= 5 ? fn_nFrameLimit(front[4]) : PROG_FRAME_MAX;
        uint8_t type = 0;
        uint32_t payloadSize = 0;
        const ProgFrameState frame = fn_eReadProgFrameHead(
            front, length, std::min(limit, PROG_FRAME_MAX), type, payloadSize);
        // A partial frame stays buffered; step carries the result of the last frame handled in
        // this call.
        if (frame == PROG_FRAME_INCOMPLETE)
            return step;
        if (frame == PROG_FRAME_BAD) {
            // The declared length is peeked again only for the refusal text; a failed peek leaves
            // it 0.
            uint32_t declared = 0;
            (void)m_cReceived.fn_bPeekU32BE(declared);
            return fn_eRefuse("a frame of length " + std::to_string(declared) +
                              (length >= 5 ? " and type " + std::to_string(front[4]) : "") +
                              " is beyond its bound");
        }
        // The payload points into the buffer until the discard below, so each handler copies or
        // parses whatever it keeps.
        step = fn_eHandleFrame(type, front + 5, payloadSize);
        // A refusal returns before the discard, since fn_eRefuse has already cleared the buffer.
        if (step == STEP_REFUSED)
            return step;
        if (!m_cReceived.fn_bDiscard(5 + size_t{payloadSize}))
            return fn_eRefuse("its frame could not be taken off the buffer");
    }
}

ContactStep CProgContact::fn_eHandleFrame(uint8_t type, const uint8_t* payload, size_t size) {
    // Once closing, frames are consumed without effect.
    if (m_eState == CONTACT_CLOSING)
        return STEP_FINISHED;
    if (m_eState == CONTACT_AWAIT_HANDSHAKE) {
        const std::string_view text(reinterpret_cast<const char*>(payload), size);
        // The first frame must be a handshake with exactly the expected text; anything else
        // refuses the contact.
        if (type != PROG_MSG_HANDSHAKE || text != PROG_HANDSHAKE_TEXT)
            return fn_eRefuse("it did not open with the handshake");
        m_eState = CONTACT_AWAIT_STATE;
        return STEP_CONTINUE;
    }
    switch (type) {
    case PROG_MSG_LOCAL_ADDRESS: {
        ClientLocalAddress address;
        if (fn_eReadLocalAddress(payload, size, address) != MESSAGE_OK)
            return fn_eRefuse("its local address message is malformed");
        // A repeated address message is still validated, but it does not change the client key.
        if (m_bHaveAddress)
            return STEP_CONTINUE; // the client is known by its first one
        m_cClient.usPort = address.usPort;
        m_sReportedAddress = std::move(address.sAddress);
        m_bHaveAddress = true;
        return STEP_CONTINUE;
    }
    case PROG_MSG_CHANGES: {
        if (!m_bHaveAddress)
            return fn_eRefuse("it sent its changes before its local address");
        // Only the first changes message becomes a job; repeats are skipped without being parsed.
        if (m_bChangesSent)
            return STEP_CONTINUE;
        std::vector<ProgramChange> changes;
        if (fn_eReadChanges(payload, size, changes) != MESSAGE_OK)
            return fn_eRefuse("its changes message is malformed");
        m_vJobs.push_back(ChangesJob{m_cClient, m_sReportedAddress, std::move(changes)});
        m_bChangesSent = true;
        return STEP_CONTINUE;
    }
    case PROG_MSG_REPORT: {
        if (!m_bHaveAddress)
            return fn_eRefuse("it sent its report before its local address");
        std::string_view text;
        if (fn_eReadReport(payload, size, text) != MESSAGE_OK)
            return fn_eRefuse("its report message is malformed");
        // An empty report queues no job but still counts as received for closing.
        if (!text.empty())
            m_vJobs.push_back(ReportJob{m_cClient, std::string(text)});
        m_bHaveReport = true;
        return fn_eFinishWhenDone();
    }
    case PROG_MSG_TORRENT_REPLY:
        return fn_eTorrentReply(payload, size);
    case PROG_MSG_TORRENT_END:
        // A torrent end outside a torrent wait is ignored. Otherwise, requested ids still
        // unanswered are dropped and the contact goes back to waiting for its state.
        if (m_eState != CONTACT_AWAIT_TORRENTS)
            return STEP_CONTINUE;
        m_setRequested.clear();
        m_eState = CONTACT_AWAIT_STATE;
        return fn_eFinishWhenDone();
    default:
        return STEP_CONTINUE;
    }
}

ContactStep CProgContact::fn_eTorrentReply(const uint8_t* payload, size_t size) {
    ProgramId id{};
    std::string_view torrent;
    if (fn_eReadTorrentReply(payload, size, id, torrent) != MESSAGE_OK)
        return fn_eRefuse("its torrent reply has no id");
    // Only ids from this contact's own request are accepted, each once. Erasing marks an id
    // answered, so a duplicate reply is logged and ignored.
    if (m_setRequested.erase(id) == 0) {
        fn_vServerStatus("torrent reply from %s for %s ignored: it was not asked for",
                         m_cClient.sAddress.c_str(), fn_sHashToHex(id.data()).c_str());
        return STEP_CONTINUE;
    }
    m_vJobs.push_back(TorrentJob{m_cClient, id, std::string(torrent)});
    return STEP_CONTINUE;
}

ContactStep CProgContact::fn_eOnChangesApplied(const std::vector<ProgramId>& missing) {
    if (m_eState == CONTACT_REFUSED)
        return STEP_REFUSED;
    // Acts once per contact; a second call, or one after the close request is queued, changes
    // nothing.
    if (m_bChangesApplied || m_eState == CONTACT_CLOSING)
        return STEP_CONTINUE;
    m_bChangesApplied = true;
    if (missing.empty())
        return fn_eFinishWhenDone();
    CByteBuffer request;
    // At most PROG_REQUEST_IDS_MAX ids are asked for. With 5 missing and a maximum of 3, the
    // request carries the count 3 and the first three ids, and the other two are not requested in
    // this contact.
    const size_t count = std::min(missing.size(), PROG_REQUEST_IDS_MAX);
    // built chains every append, so a single failed append anywhere refuses the contact.
    bool built = request.fn_bAppendU32BE(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
        built = built && request.fn_bAppendBytes(missing[i].data(), missing[i].size());
        m_setRequested.insert(missing[i]);
    }
    if (!built)
        return fn_eRefuse("its torrent request could not be built");
    fn_vSend(PROG_MSG_TORRENT_REQUEST, request);
    m_eState = CONTACT_AWAIT_TORRENTS;
    return STEP_CONTINUE;
}

ContactStep CProgContact::fn_eFinishWhenDone() {
    // Waits for three things: being back in AWAIT_STATE (no torrent request pending), the changes
    // applied, and the report received. It is called after each of these arrives, so whichever
    // comes last queues the close request.
    if (m_eState != CONTACT_AWAIT_STATE || !m_bChangesApplied || !m_bHaveReport)
        return STEP_CONTINUE;
    fn_vSend(PROG_MSG_CLOSE, CByteBuffer());
    m_eState = CONTACT_CLOSING;
    return STEP_FINISHED;
}

void CProgContact::fn_vSend(int32_t type, const CByteBuffer& payload) {
    if (!fn_bAppendProgFrame(m_cOutbox, static_cast<uint8_t>(type), payload))
        (void)fn_eRefuse("its answer could not be buffered");
}

ContactStep CProgContact::fn_eRefuse(std::string reason) {
    m_sRefusal = std::move(reason);
    m_eState = CONTACT_REFUSED;
    // Buffered input is dropped, since a refused contact handles nothing more.
    m_cReceived.fn_vClear();
    return STEP_REFUSED;
}

std::vector<ContactJob> CProgContact::fn_vTakeJobs() {
    std::vector<ContactJob> jobs;
    // Swapping hands over the queued jobs and leaves the contact's list empty for the next batch.
    jobs.swap(m_vJobs);
    return jobs;
}
