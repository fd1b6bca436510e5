// A viewer's request window: the 128 sequence numbers just ahead of its packet
// window, base b = 64q covering blocks q and q + 1. Sequence number s lives in slot
// s mod 128; each slot has a received bit, a requested bit and the peer it was asked
// from. A block whose 64 packets all arrived is flushed into the packet window
// together with every earlier block, whose missing packets go as stubs. Blocks
// completed so are counted, for the scheduling passes that wait for one.
#pragma once

#include "PeerAddress.h"
#include "StreamPacket.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CByteBuffer;

enum StoreResult {
    STORE_OUTSIDE_WINDOW,
    STORE_KEPT,
    // The packet completed its block, which was flushed.
    STORE_COMPLETED_BLOCK,
};

class RequestWindow {
public:
    static constexpr uint32_t SLOTS = 128;
    static constexpr uint32_t BLOCK = 64;
    // Request limits at or above this leave no room for a block before the numbers wrap.
    static constexpr uint32_t LIMIT_END = 4294967232u;

    // Receives every flushed packet, in sequence order, outside the window's lock.
    using PacketSink = std::function<void(const StreamPacket&)>;

    explicit RequestWindow(PacketSink sink);

    // Block 0, base 0, request limit 0, no bits, no sources.
    void Reset();
    // Puts the window at the block holding `start`: base and request limit become the
    // start rounded down to 64.
    void MoveTo(uint32_t start);

    // Keeps a received data packet: kind 2, the length field as its length, at most
    // that many of the bytes present. Numbers outside b ... b + 127 are dropped.
    StoreResult StorePacket(uint32_t seq, uint32_t lengthField, const uint8_t* bytes,
                            uint32_t present);
    // Flushes blocks q ... k (nothing when k < q).
    void FlushUpTo(uint32_t block);
    // Writes seq, length and payload of a received packet in the window.
    [[nodiscard]] bool ServePacket(uint32_t seq, CByteBuffer& writer);

    // Blocks completed by a received packet so far.
    [[nodiscard]] uint64_t GetCompletions();
    // Flushes block q at once when it is whole (true); otherwise gives how long to
    // wait for it: 150 ms for each requested packet still missing.
    [[nodiscard]] bool FlushCurrentBlockIfWhole(int64_t& waitMicros);

    // Slots neither received nor requested nor assigned to a peer.
    [[nodiscard]] uint32_t CountFreeSlots();
    [[nodiscard]] bool IsFree(uint32_t seq);
    // Marks seq requested (not received) from `source`; false outside the window.
    bool MarkRequested(uint32_t seq, const PeerAddress& source);
    // Numbers requested and not received, ascending; only those asked from `source`
    // when it is given.
    [[nodiscard]] std::vector<uint32_t> PendingNumbers(const PeerAddress* source = nullptr);

    // 128 characters: block q + 1 first, then block q, each from its highest number
    // down; "1" for received.
    [[nodiscard]] std::string GetText();
    uint32_t GetBase();
    uint32_t GetBlock();
    uint32_t GetRequestLimit();
    void RaiseRequestLimit(uint32_t by);
    // Flushed blocks and the data packets and stubs they carried.
    uint64_t GetFlushedData() const { return m_nFlushedData; }
    uint64_t GetFlushedStubs() const { return m_nFlushedStubs; }

private:
    bool fn_bInWindow(uint32_t seq) const { return seq - m_nBase < SLOTS && seq >= m_nBase; }
    bool fn_bBit(const std::array<uint64_t, 2>& bits, uint32_t seq) const;
    static void fn_vSetBit(std::array<uint64_t, 2>& bits, uint32_t seq, bool on);
    bool fn_bBlockWhole(uint32_t block) const;
    // Takes blocks q ... k out under the lock; the caller hands them to the sink.
    void fn_vCutBlocks(uint32_t block, std::vector<StreamPacket>& out);
    void fn_vDeliver(std::vector<StreamPacket>& packets);
    void fn_vResetLocked();

    PacketSink m_fnSink;
    std::mutex m_mx;
    // Counts flushes caused by completed blocks.
    uint64_t m_nCompletions = 0;
    std::array<uint64_t, 2> m_aReceived{};
    std::array<uint64_t, 2> m_aRequested{};
    std::array<StreamPacket, SLOTS> m_aSlots;
    std::array<PeerAddress, SLOTS> m_aSources;
    uint32_t m_nBlock = 0;
    uint32_t m_nBase = 0;
    uint32_t m_nRequestLimit = 0;
    // Flushes go to the sink in order: one at a time.
    std::mutex m_mxFlush;
    std::atomic<uint64_t> m_nFlushedData{0};
    std::atomic<uint64_t> m_nFlushedStubs{0};
};
