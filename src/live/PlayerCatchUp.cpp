#include "PlayerCatchUp.h"

#include "StreamPacketRing.h"

void PlayerCatchUp::Start(uint32_t position, int64_t nowMs) {
    m_eState = PLAYER_STREAMING;
    m_nPosition = position;
    m_nNextDueMs = nowMs;
    m_bWaiting = false;
}

size_t PlayerCatchUp::Run(StreamPacketRing& window, int64_t nowMs, const Send& send) {
    if (m_eState != PLAYER_STREAMING)
        return 0;
    if (m_bWaiting && m_nNextDueMs < nowMs)
        m_nNextDueMs = nowMs;
    m_bWaiting = false;
    size_t sent = 0;
    while (m_nNextDueMs <= nowMs) {
        uint32_t position = m_nPosition;
        bool found = window.ReadFrom(position, m_cScratch);
        // A player that fell behind the window goes on from its first packet.
        m_nPosition = position;
        if (!found) {
            // Nothing to send: waiting earns no burst for later.
            m_bWaiting = true;
            break;
        }
        if (m_cScratch.GetKind() == STREAM_PACKET_DATA) {
            if (!send(m_cScratch))
                break;
            ++sent;
        }
        ++m_nPosition;
        m_nNextDueMs += PACKET_INTERVAL_MS;
    }
    return sent;
}
