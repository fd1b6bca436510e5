// One connection of the portal's front end: reads into a bounded buffer, answers
// whole requests in order through the router (pipelined ones included, sent
// together), refuses malformed or oversized heads with an answer that closes, and
// stops at the first request the router hands over, once everything before it is
// sent. Non-blocking; the front end calls it when its socket is ready.
#pragma once

#include "CFdHolder.h"
#include "PortalFrontEndTypes.h"

#include <cstdint>
#include <memory>
#include <string>

enum class ConnectionStep {
    WAIT_READ,  // watch for input
    WAIT_WRITE, // answers wait to be sent: watch for room
    HAND_OVER,  // give the socket and fn_sTakeInput() to the full handlers
    CLOSE,      // close the connection
};

class CPortalConnection {
public:
    CPortalConnection(CFdHolder socket, const FrontEndLimits& limits, int64_t nowMs);
    CPortalConnection(const CPortalConnection&) = delete;
    CPortalConnection& operator=(const CPortalConnection&) = delete;

    [[nodiscard]] ConnectionStep fn_eOnReadable(const FrontRouter& router, int64_t nowMs);
    [[nodiscard]] ConnectionStep fn_eOnWritable(const FrontRouter& router, int64_t nowMs);
    // Idle too long, or a request head not whole in time.
    [[nodiscard]] bool fn_bExpired(int64_t nowMs) const;
    [[nodiscard]] int fn_nSocket() const { return m_fdSocket.fn_nGet(); }
    // After HAND_OVER: the socket and the input from the handed-over request on.
    [[nodiscard]] CFdHolder fn_fdTakeSocket() { return std::move(m_fdSocket); }
    [[nodiscard]] std::string fn_sTakeInput();

private:
    enum class Phase {
        SERVING,
        HANDING_OVER, // a request for the full handlers waits at the input's start
        CLOSING,      // the last answer is queued: close once it is sent
    };

    void fn_vServe(const FrontRouter& router, int64_t nowMs);
    [[nodiscard]] ConnectionStep fn_eFlush(int64_t nowMs);

    CFdHolder m_fdSocket;
    const FrontEndLimits& m_rLimits;
    const size_t m_nInputMax;
    std::unique_ptr<char[]> m_pInput;
    size_t m_nInputBegin = 0;
    size_t m_nInputEnd = 0;
    std::string m_sOutput;
    size_t m_nOutputSent = 0;
    Phase m_ePhase = Phase::SERVING;
    bool m_bPeerDone = false;
    int64_t m_nLastTransferMs;
    // When the first byte of a head not yet whole arrived; -1 when none waits.
    int64_t m_nHeadBeganMs = -1;
};
