/*
 * Keeps a channel's latest 512 packets under one platform mutex, held by a scoped Lock that
 * reports failed locking or unlocking and unlocks only when its lock succeeded. Insert and
 * StepBack move head, last, first and the anchor together, while ReadFrom, ReadExact and PeekSlot
 * copy packets out. The counters are atomic, so some checks run before the lock is taken. The
 * presence bits, sixteen 32-bit words, are changed only by Insert.
 */
#include "StreamPacketRing.h"

#include "CMutexObject.h"
#include "CPlatformFactory.h"
#include "Diagnostics.h"

namespace {
void destroyMutex(CMutexObject* mutex) {
    CPlatformFactory::fn_rGet().fn_vDestroy(mutex);
}

bool isPresentKind(int32_t kind) {
    return kind == STREAM_PACKET_HEADER || kind == STREAM_PACKET_DATA;
}
} // namespace

class StreamPacketRing::Lock {
public:
    explicit Lock(CMutexObject* mutex) : m_pMutex(mutex), m_bHeld(mutex->fn_bLock()) {
        if (!m_bHeld)
            fn_vPrintDiag(DIAG_ENGINE, "stream ring: lock failed (%d)", m_pMutex->fn_nLastStatus());
    }
    ~Lock() {
        if (m_bHeld && !m_pMutex->fn_bUnlock())
            fn_vPrintDiag(DIAG_ENGINE, "stream ring: unlock failed (%d)",
                          m_pMutex->fn_nLastStatus());
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CMutexObject* m_pMutex;
    bool m_bHeld;
};

StreamPacketRing::StreamPacketRing()
    : m_pMutex(CPlatformFactory::fn_rGet().fn_pCreateMutex(), destroyMutex) {}

StreamPacketRing::~StreamPacketRing() = default;

void StreamPacketRing::fn_vSetPresence(uint32_t seq, int32_t kind) {
    uint32_t slot = seq % SLOTS;
    uint32_t bit = 1u << (slot % 32);
    if (isPresentKind(kind))
        m_aPresence[slot / 32] |= bit;
    else
        m_aPresence[slot / 32] &= ~bit;
}

bool StreamPacketRing::fn_bPresent(uint32_t seq) const {
    uint32_t slot = seq % SLOTS;
    return (m_aPresence[slot / 32] >> (slot % 32)) & 1u;
}

bool StreamPacketRing::Insert(const StreamPacket& packet, bool takeAnchor) {
    if (packet.GetLength() == 0)
        return false;
    Lock lock(m_pMutex.get());
    uint32_t head = m_nHead.load();
    if (head - m_nAnchor >= SLOTS)
        return false;
    uint32_t first = m_nFirst.load();
    // An all-zero ring takes the first packet's number as both first and head, so numbering starts
    // where the stream does.
    if (head == 0 && first == 0 && m_nLast.load() == 0) {
        first = packet.GetSeq();
        head = packet.GetSeq();
    }
    if (m_eMode.load() == RING_GAP_FILLING) {
        uint32_t seq = packet.GetSeq();
        // A number below head stores nothing, yet the counters below are still rewritten and true
        // is returned.
        if (seq >= head) {
            // Only the last 512 numbers of a jump survive in the slots, so a long jump
            // writes those alone; the result is the same as writing every one.
            uint32_t from = seq - head >= SLOTS ? seq - (SLOTS - 1) : head;
            // Example with head 100 and seq 1000: the jump is 900, so from is 489 and slots 489
            // ... 1000 are written, each a copy of the packet renumbered to s.
            for (uint32_t s = from;; ++s) {
                fn_vSetPresence(s, packet.GetKind());
                StreamPacket& slot = m_aSlots[s % SLOTS];
                slot = packet;
                slot.SetSeq(s);
                if (s == seq)
                    break;
            }
            head = seq + 1;
        }
    } else {
        // Append mode places by head, not by the packet's number: the packet goes into slot head
        // mod 512 and keeps its own number, which is why readers compare stored numbers.
        fn_vSetPresence(head, packet.GetKind());
        m_aSlots[head % SLOTS] = packet;
        ++head;
    }
    m_nHead = head;
    m_nLast = head - 1;
    // At most 512 numbers are kept. Head 600 with first 0 gives first 88, so first ... last is 88
    // ... 599.
    if (head - first >= SLOTS)
        first = head - SLOTS;
    m_nFirst = first;
    if (takeAnchor)
        m_nAnchor = head;
    return true;
}

bool StreamPacketRing::StepBack(const StreamPacket& packet, bool takeAnchor) {
    Lock lock(m_pMutex.get());
    uint32_t head = m_nHead.load() - 1;
    m_aSlots[head % SLOTS] = packet;
    m_nHead = head;
    m_nLast = head;
    // Example: head 1000 becomes 999, with last 999 and first 487; no presence bit is touched.
    m_nFirst = head < SLOTS ? 0 : head - SLOTS;
    if (takeAnchor)
        m_nAnchor = head;
    return true;
}

bool StreamPacketRing::ReadFrom(uint32_t& position, StreamPacket& out) {
    if (m_nHead.load() == 0)
        return false;
    Lock lock(m_pMutex.get());
    uint32_t first = m_nFirst.load();
    uint32_t last = m_nLast.load();
    // The scan runs over the slots from first instead of indexing position mod 512, because in
    // append mode a packet's number need not match its slot.
    if (position < first)
        position = first;
    uint32_t count = last - first + 1;
    if (count > SLOTS)
        count = SLOTS;
    for (uint32_t i = 0; i < count; ++i) {
        const StreamPacket& slot = m_aSlots[(first + i) % SLOTS];
        if (slot.GetSeq() == position) {
            out = slot;
            return true;
        }
    }
    return false;
}

bool StreamPacketRing::ReadExact(uint32_t seq, StreamPacket& out) {
    // This range check reads the atomics before the lock, so it may judge against counters one
    // insertion old.
    if (seq < m_nFirst.load() || seq > m_nLast.load())
        return false;
    Lock lock(m_pMutex.get());
    const StreamPacket& slot = m_aSlots[seq % SLOTS];
    if (!fn_bPresent(seq) || slot.GetSeq() != seq)
        return false;
    out = slot;
    return true;
}

void StreamPacketRing::Reset() {
    {
        Lock lock(m_pMutex.get());
        uint32_t first = m_nFirst.load();
        uint32_t count = m_nLast.load() - first + 1;
        if (count > SLOTS)
            count = SLOTS;
        // Only the slots from first to last, at most 512, are cleared, and the mode is reset after
        // the lock is released.
        for (uint32_t i = 0; i < count; ++i) {
            StreamPacket& slot = m_aSlots[(first + i) % SLOTS];
            slot.SetKind(STREAM_PACKET_FILLER);
            slot.SetLength(0);
            slot.SetSeq(0);
        }
        m_nFirst = 0;
        m_nLast = 0;
        m_nAnchor = 0;
        m_nHead = 0;
    }
    m_eMode = RING_APPEND;
}

std::string StreamPacketRing::GetBitmapText() {
    std::string text(SLOTS, '0');
    Lock lock(m_pMutex.get());
    uint32_t first = m_nFirst.load();
    for (uint32_t i = 0; i < SLOTS; ++i) {
        if (fn_bPresent(first + i))
            text[SLOTS - 1 - i] = '1';
    }
    return text;
}

uint32_t StreamPacketRing::GetFillPercent() const {
    // The shift divides by 512, so a spread of 256 gives 25600 >> 9 = 50.
    return ((GetLast() - GetFirst()) * 100u) >> 9;
}

void StreamPacketRing::PeekSlot(uint32_t pos, StreamPacket& out) {
    Lock lock(m_pMutex.get());
    out = m_aSlots[pos % SLOTS];
}

void StreamPacketRing::StoreRaw(uint32_t pos, const uint8_t* bytes, uint32_t length, uint32_t seq,
                                uint32_t sendTime) {
    Lock lock(m_pMutex.get());
    StreamPacket& slot = m_aSlots[pos % SLOTS];
    // The slot takes the caller's number, which need not equal pos.
    int32_t kind = slot.GetKind();
    slot.SetPayload(bytes, length);
    slot.SetKind(kind);
    slot.SetSeq(seq);
    slot.SetSendTime(sendTime);
}
