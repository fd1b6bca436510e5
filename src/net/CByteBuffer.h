// A growable byte buffer with a read cursor. Data occupy the first length bytes
// of the data area; reads advance the cursor without removing data; appends write
// after the last byte. Every size computation is checked against overflow, and a
// growth that fails leaves the buffer as it was.
#pragma once

#include "basicconfig.h"

#include <cstddef>
#include <cstdint>

class CByteBuffer {
public:
    CByteBuffer() = default;
    ~CByteBuffer();
    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;

    void fn_vSetGrowStep(size_t step);

    [[nodiscard]] bool fn_bReadInto(CByteBuffer* other, size_t n);
    [[nodiscard]] bool fn_bReadBytes(void* destination, size_t n);
    [[nodiscard]] bool fn_bReadU8(uint8_t& value);
    [[nodiscard]] bool fn_bPeekU8(uint8_t& value) const;
    [[nodiscard]] bool fn_bReadU16(uint16_t& value);
    [[nodiscard]] bool fn_bReadU16BE(uint16_t& value);
    [[nodiscard]] bool fn_bReadU32(uint32_t& value);
    [[nodiscard]] bool fn_bReadU32BE(uint32_t& value);
    [[nodiscard]] bool fn_bPeekU32BE(uint32_t& value) const;
    [[nodiscard]] bool fn_bReadU64(uint64_t& value);
    [[nodiscard]] bool fn_bReadU64BE(uint64_t& value);

    [[nodiscard]] bool fn_bReserve(size_t n);
    bool fn_bAppendBytes(const void* source, size_t n);
    bool fn_bAppendU8(uint8_t value) { return fn_bAppendBytes(&value, 1); }
    bool fn_bAppendU16(uint16_t value) { return fn_bAppendBytes(&value, 2); }
    bool fn_bAppendU16BE(uint16_t value);
    bool fn_bAppendU32(uint32_t value) { return fn_bAppendBytes(&value, 4); }
    bool fn_bAppendU32BE(uint32_t value);
    bool fn_bAppendU64(uint64_t value) { return fn_bAppendBytes(&value, 8); }
    bool fn_bAppendU64BE(uint64_t value);
    bool fn_bAppendText(const char* text);
    bool fn_bAppendBuffer(const CByteBuffer* other);

    void fn_vClear();
    // Frees a data area larger than `limit` bytes; the buffer is then empty. A buffer
    // that grew for one big message need not keep that memory once it is back in a
    // free list.
    void fn_vReleaseAreaAbove(size_t limit);
    bool fn_bDiscard(size_t n);
    bool fn_bGetLength(size_t& out) const;
    bool fn_bSetLength(size_t n);
    bool fn_bGetData(uint8_t*& data, size_t& capacity);
    bool fn_bGetEndPtr(uint8_t*& end);
    bool fn_bExtendTo(const uint8_t* pointer);

    // Direct views used by decoders and tests.
    size_t fn_nLength() const { return m_nLength; }
    size_t fn_nCapacity() const { return m_nCapacity - m_nHead; }
    size_t fn_nCursor() const { return m_nCursor; }
    size_t fn_nUnread() const { return m_nLength - m_nCursor; }
    size_t fn_nGrowStep() const { return m_nGrowStep; }
    const uint8_t* fn_pData() const { return m_pArea ? m_pArea + m_nHead : nullptr; }
    const uint8_t* fn_pCursorPtr() const { return fn_pData() + m_nCursor; }
    // Moves the cursor to an offset within the data; false when it lies past the end.
    [[nodiscard]] bool fn_bSetCursor(size_t offset);

    // Free-list bookkeeping (CBufferFreeList only).
    CByteBuffer* m_pNextFree = nullptr;
    bool m_bFree = false;

private:
    bool fn_bGrowTo(size_t needed);
    uint8_t* fn_pMutableData() { return m_pArea + m_nHead; }

    // Removed bytes are skipped by an offset into the area and moved out lazily,
    // so repeated discards from the front of a large buffer cost no copying.
    uint8_t* m_pArea = nullptr;
    size_t m_nHead = 0;
    size_t m_nLength = 0;
    size_t m_nCapacity = 0;
    size_t m_nCursor = 0;
    size_t m_nGrowStep = BUFFER_GROW_STEP;
};
