// Reference-counted packets built inside pooled buffers. A packet object lives in
// the data area of a holder buffer and carries a content buffer for its bytes;
// creating and dropping one takes buffers from and gives them back to the
// process-wide packet manager, with no heap allocation once the lists are warm.
#pragma once

#include "CByteBuffer.h"
#include "NetBuffers.h"

#include <atomic>
#include <new>

class CIntfPacket {
public:
    virtual CIntfPacket* fn_pAddRef() = 0;
    virtual void fn_vRelease() = 0;

protected:
    ~CIntfPacket() = default;
};

// Base of every packet container: holds the content buffer. Protocols derive their
// containers from it and add their own fields.
class CPacketCont {
public:
    virtual ~CPacketCont() = default;
    // Takes a content buffer from the content list and keeps it; null when none is left.
    virtual CByteBuffer* fn_pAcquire();
    virtual void fn_vReleaseContent();
    CByteBuffer* fn_pContent() const { return m_pContent; }

protected:
    CByteBuffer* m_pContent = nullptr;
};

template <class T> class CPacket final : public CIntfPacket {
public:
    // A new packet with one reference, or null when no buffers are left.
    [[nodiscard]] static CPacket* fn_pCreate();

    CPacket* fn_pAddRef() override {
        m_nRefs.fetch_add(1, std::memory_order_relaxed);
        return this;
    }
    void fn_vRelease() override;

    T& fn_rCont() { return m_cCont; }
    CByteBuffer* fn_pContent() const { return m_cCont.fn_pContent(); }
    int fn_nRefCount() const { return m_nRefs.load(); }

private:
    CPacket() = default;
    ~CPacket() = default;

    T m_cCont;
    CByteBuffer* m_pHolder = nullptr;
    // Atomic so that a packet shared by connections of several threads stays sound.
    std::atomic<int> m_nRefs{1};
};

template <class T> CPacket<T>* CPacket<T>::fn_pCreate() {
    CPacketBufferManager* manager = g_pPacketBufferManager;
    if (!manager)
        return nullptr;
    CByteBuffer* holder = manager->fn_pGetHolder(sizeof(CPacket<T>));
    if (!holder)
        return nullptr;
    uint8_t* area;
    size_t capacity;
    holder->fn_bGetData(area, capacity);
    auto* packet = new (area) CPacket<T>();
    packet->m_pHolder = holder;
    if (!packet->m_cCont.fn_pAcquire()) {
        packet->~CPacket();
        manager->fn_vPutHolder(holder);
        return nullptr;
    }
    return packet;
}

template <class T> void CPacket<T>::fn_vRelease() {
    if (m_nRefs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    CByteBuffer* holder = m_pHolder;
    m_cCont.fn_vReleaseContent();
    this->~CPacket();
    if (holder && g_pPacketBufferManager)
        g_pPacketBufferManager->fn_vPutHolder(holder);
}
