/*
 * Drives one front-end connection as a small state machine over a fixed input buffer and a growing
 * output string. fn_eOnReadable reads until the socket drains or the queued answers reach
 * nOutputMax. After each read, fn_vServe parses whole heads and lets the router append answers.
 * fn_eFlush then sends the queue and turns the phase into the next step for the caller.
 * fn_eOnWritable flushes first and serves only once everything has gone out, so requests held back
 * by the output bound resume there. Unserved input lies between m_nInputBegin and m_nInputEnd;
 * served heads advance the begin, and bytes are compacted only just before a read.
 */
#include "CPortalConnection.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace {
// Room for a whole head of the largest size and some pipelined requests after it.
constexpr size_t INPUT_SLACK = 4096;
} // namespace

// The input buffer holds one head of nHeadMax plus INPUT_SLACK bytes (8192 + 4096 = 12288, for
// example) and never grows. m_nLastTransferMs starts at accept time, so the idle clock runs from
// there.
CPortalConnection::CPortalConnection(CFdHolder socket, const FrontEndLimits& limits, int64_t nowMs)
    : m_fdSocket(std::move(socket)), m_rLimits(limits),
      m_nInputMax(limits.cHead.nHeadMax + INPUT_SLACK),
      m_pInput(std::make_unique<char[]>(m_nInputMax)), m_nLastTransferMs(nowMs) {}

// Copies out the unserved bytes, from the handed-over head on, and empties the buffer for the
// front end that takes the connection over.
std::string CPortalConnection::fn_sTakeInput() {
    std::string input(m_pInput.get() + m_nInputBegin, m_nInputEnd - m_nInputBegin);
    m_nInputBegin = m_nInputEnd = 0;
    return input;
}

// There are two clocks: idle time since the last successful recv or send, and, only while
// m_nHeadBeganMs is set, the time the current partial head has taken. With nIdleMs 30000 and
// nHeadMs 5000, a client that trickles a head one byte a second never goes idle, yet it expires
// five seconds after its first byte.
bool CPortalConnection::fn_bExpired(int64_t nowMs) const {
    return nowMs - m_nLastTransferMs >= m_rLimits.nIdleMs ||
           (m_nHeadBeganMs >= 0 && nowMs - m_nHeadBeganMs >= m_rLimits.nHeadMs);
}

ConnectionStep CPortalConnection::fn_eOnReadable(const FrontRouter& router, int64_t nowMs) {
    // Reading stops once the peer has finished, the phase has left SERVING, or unsent output
    // already reaches nOutputMax, so a pipelining client cannot make answers pile up without
    // bound.
    while (m_ePhase == Phase::SERVING && !m_bPeerDone &&
           m_sOutput.size() - m_nOutputSent < m_rLimits.nOutputMax) {
        // Slides the unserved bytes to the front so the whole free tail can be read into; begin
        // 100 and end 150 become begin 0 and end 50.
        if (m_nInputBegin > 0) {
            std::memmove(m_pInput.get(), m_pInput.get() + m_nInputBegin,
                         m_nInputEnd - m_nInputBegin);
            m_nInputEnd -= m_nInputBegin;
            m_nInputBegin = 0;
        }
        const size_t room = m_nInputMax - m_nInputEnd;
        if (room == 0)
            break; // a head this long was refused by fn_vServe already
        const ssize_t got = recv(m_fdSocket.fn_nGet(), m_pInput.get() + m_nInputEnd, room, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (got < 0)
            return ConnectionStep::CLOSE;
        // The peer's end of input: what it asked before is still answered.
        m_bPeerDone = got == 0;
        m_nInputEnd += static_cast<size_t>(got);
        m_nLastTransferMs = nowMs;
        // Serving after every read, rather than once at the end, consumes whole heads so the
        // compaction at the loop's top frees their space before the next recv.
        fn_vServe(router, nowMs);
        if (static_cast<size_t>(got) < room)
            break; // the socket is drained: no need to ask again
    }
    // Every path that did not close on a recv error leaves through fn_eFlush. This way a CLOSING
    // or HANDING_OVER phase set by fn_vServe becomes the returned step once the answers are out.
    return fn_eFlush(nowMs);
}

ConnectionStep CPortalConnection::fn_eOnWritable(const FrontRouter& router, int64_t nowMs) {
    // Only WAIT_READ means the queue emptied while still SERVING; any other step is passed on
    // unchanged.
    const ConnectionStep step = fn_eFlush(nowMs);
    if (step != ConnectionStep::WAIT_READ)
        return step;
    // Requests held back while the answers waited are served now.
    fn_vServe(router, nowMs);
    return fn_eFlush(nowMs);
}

void CPortalConnection::fn_vServe(const FrontRouter& router, int64_t nowMs) {
    // Serves heads one after another from m_nInputBegin while queued output stays below
    // nOutputMax. When the bound is hit, the remaining input waits for fn_eOnWritable.
    while (m_ePhase == Phase::SERVING && m_sOutput.size() - m_nOutputSent < m_rLimits.nOutputMax) {
        const std::string_view input(m_pInput.get() + m_nInputBegin, m_nInputEnd - m_nInputBegin);
        if (input.empty()) {
            // Nothing is buffered, so no head is in progress and its timer is cleared.
            m_nHeadBeganMs = -1;
            return;
        }
        // The head timer starts at the first byte of a new head and keeps that start across
        // further partial reads.
        if (m_nHeadBeganMs < 0)
            m_nHeadBeganMs = nowMs;
        HttpRequestHead head;
        switch (fn_eParseRequestHead(input, head, m_rLimits.cHead)) {
        case HeadParse::INCOMPLETE:
            if (m_bPeerDone)
                m_ePhase = Phase::CLOSING; // a cut request gets no answer
            return;
        case HeadParse::MALFORMED:
            m_sOutput += ANSWER_BAD_REQUEST;
            m_ePhase = Phase::CLOSING;
            return;
        case HeadParse::TOO_LARGE:
            m_sOutput += ANSWER_HEAD_TOO_LARGE;
            m_ePhase = Phase::CLOSING;
            return;
        case HeadParse::COMPLETE:
            break;
        }
        // The input begin is not advanced here, which is why fn_sTakeInput later returns the
        // handed-over request itself.
        if (router(head, m_sOutput) == FrontRoute::HAND_OVER) {
            m_ePhase = Phase::HANDING_OVER;
            return;
        }
        // head.nLength covers the whole head, so the next turn parses the following pipelined
        // request.
        m_nInputBegin += head.nLength;
        m_nHeadBeganMs = -1;
        // A request without keep-alive ends serving after its answer; any bytes after it are never
        // served.
        if (!head.bKeepAlive)
            m_ePhase = Phase::CLOSING;
    }
}

// Sends from m_nOutputSent on until everything is sent or the socket is full. Partial sends
// advance the offset, so a later call resumes mid-answer.
ConnectionStep CPortalConnection::fn_eFlush(int64_t nowMs) {
    while (m_nOutputSent < m_sOutput.size()) {
        const ssize_t sent = send(m_fdSocket.fn_nGet(), m_sOutput.data() + m_nOutputSent,
                                  m_sOutput.size() - m_nOutputSent, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return ConnectionStep::WAIT_WRITE;
        if (sent < 0)
            return ConnectionStep::CLOSE;
        m_nOutputSent += static_cast<size_t>(sent);
        m_nLastTransferMs = nowMs;
    }
    // The queue is reset only once fully sent, so m_nOutputSent always stays an offset into
    // m_sOutput.
    m_sOutput.clear();
    m_nOutputSent = 0;
    switch (m_ePhase) {
    case Phase::HANDING_OVER:
        return ConnectionStep::HAND_OVER;
    case Phase::CLOSING:
        return ConnectionStep::CLOSE;
    case Phase::SERVING:
        break;
    }
    // A peer that finished its input while SERVING gets its answers first and is closed once they
    // are out.
    if (m_bPeerDone)
        return ConnectionStep::CLOSE;
    return ConnectionStep::WAIT_READ;
}
