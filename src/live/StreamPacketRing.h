// The window of one live channel: the most recent 512 packets, sequence number s
// in slot s mod 512, with a presence bit per slot for header and data packets.
// One mutex guards slots, bits and counters; it is never held while calling out.
#pragma once

#include "StreamPacket.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CMutexObject;

enum RingMode : int32_t {
    // Packets are appended at head in arrival order, keeping their own numbers.
    RING_APPEND = 0,
    // Packets land under their own numbers; a jump is filled with copies of the
    // packet after it and an older number is dropped.
    RING_GAP_FILLING = 1,
};

class StreamPacketRing {
public:
    static constexpr uint32_t SLOTS = 512;

    StreamPacketRing();
    ~StreamPacketRing();
    StreamPacketRing(const StreamPacketRing&) = delete;
    StreamPacketRing& operator=(const StreamPacketRing&) = delete;

    // False for an empty packet or while 512 packets lie beyond the anchor.
    [[nodiscard]] bool Insert(const StreamPacket& packet, bool takeAnchor);
    // Steps head back by one and stores the packet there.
    bool StepBack(const StreamPacket& packet, bool takeAnchor);
    // Copies the packet stored under `position`; a position below first is raised to
    // first first. The caller advances the position.
    [[nodiscard]] bool ReadFrom(uint32_t& position, StreamPacket& out);
    // Copies the packet for `seq` only when it lies in the window, is present and is
    // stored under that very number.
    [[nodiscard]] bool ReadExact(uint32_t seq, StreamPacket& out);
    void Reset();

    // Read without the lock; may be one insertion old.
    uint32_t GetFirst() const { return m_nFirst.load(std::memory_order_relaxed); }
    uint32_t GetLast() const { return m_nLast.load(std::memory_order_relaxed); }
    uint32_t GetHead() const { return m_nHead.load(std::memory_order_relaxed); }
    // 512 characters, the most significant bit (sequence number first + 511) first.
    std::string GetBitmapText();
    // The share of the 512 slots in use: ((last - first) * 100) >> 9.
    uint32_t GetFillPercent() const;
    void SetMode(RingMode mode) { m_eMode.store(mode); }
    RingMode GetMode() const { return m_eMode.load(); }

    // Slot access for the writable view: the packet in slot pos mod 512 whatever its
    // number, and a raw store into that slot keeping its kind and presence bit.
    void PeekSlot(uint32_t pos, StreamPacket& out);
    void StoreRaw(uint32_t pos, const uint8_t* bytes, uint32_t length, uint32_t seq,
                  uint32_t sendTime);

private:
    class Lock;
    void fn_vSetPresence(uint32_t seq, int32_t kind);
    bool fn_bPresent(uint32_t seq) const;

    std::array<StreamPacket, SLOTS> m_aSlots;
    std::array<uint32_t, SLOTS / 32> m_aPresence{};
    std::atomic<uint32_t> m_nLast{0};
    std::atomic<uint32_t> m_nFirst{0};
    uint32_t m_nAnchor = 0;
    std::atomic<uint32_t> m_nHead{0};
    std::unique_ptr<CMutexObject, void (*)(CMutexObject*)> m_pMutex;
    std::atomic<RingMode> m_eMode{RING_APPEND};
};
