/*
 * Tracks the numbers requested from peers over a window of two blocks, each block using the 64-bit
 * word of its parity in the requested and received bitmaps. The window also keeps the peer each
 * slot was asked of and the stored packets, indexed by seq modulo SLOTS. A block is cut from the
 * front when it becomes whole, or when FlushUpTo is called. Missing packets in a cut block become
 * one-byte stubs, and the cut packets go to the sink in order. m_mx guards the window state; both
 * flushing paths take m_mxFlush first and call the sink outside m_mx.
 */
#include "RequestWindow.h"

#include "CByteBuffer.h"

#include <bit>

namespace {
// FlushCurrentBlockIfWhole waits 0.15 s for each number requested but not received: 3 missing give
// 450000 µs.
constexpr int64_t WAIT_PER_MISSING_MICROS = 150000;
} // namespace

RequestWindow::RequestWindow(PacketSink sink) : m_fnSink(std::move(sink)) {}

void RequestWindow::fn_vResetLocked() {
    m_nBlock = 0;
    m_nBase = 0;
    m_nRequestLimit = 0;
    m_aReceived = {};
    m_aRequested = {};
    m_aSources.fill(PeerAddress());
}

void RequestWindow::Reset() {
    std::lock_guard<std::mutex> guard(m_mx);
    fn_vResetLocked();
}

void RequestWindow::MoveTo(uint32_t start) {
    std::lock_guard<std::mutex> guard(m_mx);
    // Everything is cleared first; then the window starts at the block holding start. With
    // 64-number blocks, start 200 gives block 3 and base 192.
    fn_vResetLocked();
    m_nBlock = start / BLOCK;
    m_nBase = m_nBlock * BLOCK;
    m_nRequestLimit = m_nBase;
}

bool RequestWindow::fn_bBit(const std::array<uint64_t, 2>& bits, uint32_t seq) const {
    const uint32_t slot = seq % SLOTS;
    // A number and the number SLOTS later share a slot, so callers keep seq within the window.
    return (bits[slot / BLOCK] >> (slot % BLOCK)) & 1u;
}

void RequestWindow::fn_vSetBit(std::array<uint64_t, 2>& bits, uint32_t seq, bool on) {
    const uint32_t slot = seq % SLOTS;
    const uint64_t mask = uint64_t{1} << (slot % BLOCK);
    if (on)
        bits[slot / BLOCK] |= mask;
    else
        bits[slot / BLOCK] &= ~mask;
}

bool RequestWindow::fn_bBlockWhole(uint32_t block) const {
    // A block's bits live in the word of its parity, so blocks q and q + 1 use different words.
    return m_aReceived[block % 2] == ~uint64_t{0};
}

StoreResult RequestWindow::StorePacket(uint32_t seq, uint32_t lengthField, const uint8_t* bytes,
                                       uint32_t present) {
    // m_mxFlush is held across the cut and the delivery, so two flushes cannot hand their batches
    // to the sink interleaved.
    std::lock_guard<std::mutex> flushGuard(m_mxFlush);
    std::vector<StreamPacket> flushed;
    {
        std::lock_guard<std::mutex> guard(m_mx);
        if (!fn_bInWindow(seq))
            return STORE_OUTSIDE_WINDOW;
        StreamPacket& slot = m_aSlots[seq % SLOTS];
        // A packet never holds more bytes than its length field says.
        slot.SetPayload(bytes, present < lengthField ? present : lengthField);
        slot.SetKind(STREAM_PACKET_DATA);
        slot.SetSeq(seq);
        fn_vSetBit(m_aReceived, seq, true);
        const uint32_t block = seq / BLOCK;
        // Only a block that is now whole triggers a cut. If it is the later block, the earlier
        // block is cut too, with stubs for its gaps.
        if (!fn_bBlockWhole(block))
            return STORE_KEPT;
        fn_vCutBlocks(block, flushed);
    }
    // Delivery runs after m_mx is released, so the sink may use the methods that take m_mx.
    fn_vDeliver(flushed);
    // Counted once delivered: a pass that sees the completion finds the packets in
    // the packet window.
    {
        std::lock_guard<std::mutex> guard(m_mx);
        ++m_nCompletions;
    }
    return STORE_COMPLETED_BLOCK;
}

void RequestWindow::fn_vCutBlocks(uint32_t block, std::vector<StreamPacket>& out) {
    // A block already behind the window cuts nothing and leaves the window where it is.
    if (block < m_nBlock)
        return;
    // Blocks beyond q + 1 hold nothing of ours: only the two blocks in the window are cut,
    // and the window then jumps past the rest.
    for (uint32_t current = m_nBlock; current <= block && current < m_nBlock + 2; ++current) {
        const uint32_t half = current % 2;
        for (uint32_t j = 0; j < BLOCK; ++j) {
            const uint32_t seq = current * BLOCK + j;
            const uint32_t slot = half * BLOCK + j;
            if ((m_aReceived[half] >> j) & 1u) {
                out.push_back(m_aSlots[slot]);
            } else {
                StreamPacket stub;
                static const uint8_t nothing = 0;
                stub.SetPayload(&nothing, 1);
                stub.SetKind(STREAM_PACKET_STUB);
                stub.SetSeq(seq);
                out.push_back(stub);
            }
            m_aSources[slot] = PeerAddress();
        }
        m_aReceived[half] = 0;
        m_aRequested[half] = 0;
    }
    // For example, block 7 with the window at block 3 cuts blocks 3 and 4 and starts the window at
    // block 8.
    m_nBlock = block + 1;
    m_nBase = m_nBlock * BLOCK;
    // The request limit never falls behind the new base.
    if (m_nRequestLimit < m_nBase)
        m_nRequestLimit = m_nBase;
}

void RequestWindow::fn_vDeliver(std::vector<StreamPacket>& packets) {
    for (const StreamPacket& packet : packets) {
        // Each packet is counted by its kind, whether or not a sink is set.
        if (packet.GetKind() == STREAM_PACKET_STUB)
            ++m_nFlushedStubs;
        else
            ++m_nFlushedData;
        if (m_fnSink)
            m_fnSink(packet);
    }
}

void RequestWindow::FlushUpTo(uint32_t block) {
    std::lock_guard<std::mutex> flushGuard(m_mxFlush);
    std::vector<StreamPacket> flushed;
    {
        std::lock_guard<std::mutex> guard(m_mx);
        fn_vCutBlocks(block, flushed);
    }
    fn_vDeliver(flushed);
}

bool RequestWindow::ServePacket(uint32_t seq, CByteBuffer& writer) {
    std::lock_guard<std::mutex> guard(m_mx);
    if (!fn_bInWindow(seq) || !fn_bBit(m_aReceived, seq))
        return false;
    const StreamPacket& packet = m_aSlots[seq % SLOTS];
    // Written as seq and length, both big-endian, then the bytes. The bytes are skipped when the
    // length is 0, and the result is false as soon as an append fails.
    return writer.fn_bAppendU32BE(seq) && writer.fn_bAppendU32BE(packet.GetLength()) &&
           (packet.GetLength() == 0 ||
            writer.fn_bAppendBytes(packet.GetData(), packet.GetLength()));
}

uint64_t RequestWindow::GetCompletions() {
    std::lock_guard<std::mutex> guard(m_mx);
    return m_nCompletions;
}

bool RequestWindow::FlushCurrentBlockIfWhole(int64_t& waitMicros) {
    int64_t missing = 0;
    {
        std::lock_guard<std::mutex> guard(m_mx);
        // -1 marks a whole block. The flush runs only after m_mx is released, because FlushUpTo
        // and GetBlock take that mutex again.
        if (fn_bBlockWhole(m_nBlock)) {
            missing = -1;
        } else {
            // Counts the numbers requested but not received in both blocks of the window.
            for (int half = 0; half < 2; ++half)
                missing += std::popcount(m_aRequested[half] & ~m_aReceived[half]);
        }
    }
    if (missing < 0) {
        FlushUpTo(GetBlock());
        waitMicros = 0;
        return true;
    }
    waitMicros = missing * WAIT_PER_MISSING_MICROS;
    return false;
}

uint32_t RequestWindow::CountFreeSlots() {
    std::lock_guard<std::mutex> guard(m_mx);
    uint32_t free = 0;
    // Scans every slot from the base. A slot is free only when neither of its bits is set and no
    // source is recorded for it.
    for (uint32_t slot = 0; slot < SLOTS; ++slot) {
        const uint32_t seq = m_nBase + slot;
        if (!fn_bBit(m_aReceived, seq) && !fn_bBit(m_aRequested, seq) &&
            m_aSources[seq % SLOTS] == PeerAddress())
            ++free;
    }
    return free;
}

bool RequestWindow::IsFree(uint32_t seq) {
    std::lock_guard<std::mutex> guard(m_mx);
    return fn_bInWindow(seq) && !fn_bBit(m_aReceived, seq) && !fn_bBit(m_aRequested, seq) &&
           m_aSources[seq % SLOTS] == PeerAddress();
}

bool RequestWindow::MarkRequested(uint32_t seq, const PeerAddress& source) {
    std::lock_guard<std::mutex> guard(m_mx);
    if (!fn_bInWindow(seq))
        return false;
    // Recording a source clears the received bit, so a number that is marked again counts as
    // pending.
    m_aSources[seq % SLOTS] = source;
    fn_vSetBit(m_aRequested, seq, true);
    fn_vSetBit(m_aReceived, seq, false);
    return true;
}

std::vector<uint32_t> RequestWindow::PendingNumbers(const PeerAddress* source) {
    std::lock_guard<std::mutex> guard(m_mx);
    std::vector<uint32_t> pending;
    // The test seq - m_nBase < SLOTS stays right even when seq wraps past UINT32_MAX.
    for (uint32_t seq = m_nBase; seq - m_nBase < SLOTS; ++seq) {
        if (fn_bBit(m_aRequested, seq) && !fn_bBit(m_aReceived, seq) &&
            (!source || m_aSources[seq % SLOTS] == *source))
            pending.push_back(seq);
    }
    return pending;
}

std::string RequestWindow::GetText() {
    std::lock_guard<std::mutex> guard(m_mx);
    std::string text;
    text.reserve(SLOTS);
    // The highest slot comes first, so the text's last character stands for the base number.
    for (uint32_t back = SLOTS; back-- > 0;)
        text.push_back(fn_bBit(m_aReceived, m_nBase + back) ? '1' : '0');
    return text;
}

uint32_t RequestWindow::GetBase() {
    std::lock_guard<std::mutex> guard(m_mx);
    return m_nBase;
}

uint32_t RequestWindow::GetBlock() {
    std::lock_guard<std::mutex> guard(m_mx);
    return m_nBlock;
}

uint32_t RequestWindow::GetRequestLimit() {
    std::lock_guard<std::mutex> guard(m_mx);
    return m_nRequestLimit;
}

void RequestWindow::RaiseRequestLimit(uint32_t by) {
    std::lock_guard<std::mutex> guard(m_mx);
    // Besides this, the limit moves only when a cut raises it to the new base, or when Reset or
    // MoveTo sets it.
    m_nRequestLimit += by;
}
