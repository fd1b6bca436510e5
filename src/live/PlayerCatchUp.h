// What one player connection has been sent of the channel: idle until its request
// is answered, then streaming from a position in the packet window, or refused.
// Data packets go out in sequence order, at most one per 10 ms, so a player that
// catches up gets at most 100 packets a second; other packets are skipped.
#pragma once

#include "StreamPacket.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class StreamPacketRing;

enum PlayerState { PLAYER_IDLE, PLAYER_STREAMING, PLAYER_REFUSED };

class PlayerCatchUp {
public:
    static constexpr int64_t PACKET_INTERVAL_MS = 10;
    // Hands one data packet to the connection; false when it cannot take it.
    using Send = std::function<bool(const StreamPacket&)>;

    PlayerState GetState() const { return m_eState; }
    uint32_t GetPosition() const { return m_nPosition; }

    void Start(uint32_t position, int64_t nowMs);
    void Refuse() { m_eState = PLAYER_REFUSED; }
    // Sends what the window holds from the position on, as far as the pacing allows
    // by `nowMs`; stops at the first position the window does not hold. Returns the
    // number of data packets sent.
    size_t Run(StreamPacketRing& window, int64_t nowMs, const Send& send);

private:
    PlayerState m_eState = PLAYER_IDLE;
    uint32_t m_nPosition = 0;
    int64_t m_nNextDueMs = 0;
    // The last run found nothing to send: the next one starts its pacing afresh.
    bool m_bWaiting = false;
    // Reused for every packet read, so a steady stream copies without allocating.
    StreamPacket m_cScratch;
};
