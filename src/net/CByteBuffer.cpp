/*
 * A growable byte area with a read cursor: bytes live from a head offset for length bytes, appends
 * write after them, reads advance the cursor, and discards move the head forward instead of
 * copying. Growth reclaims the discarded front before reallocating. Integer reads come in host
 * order as raw copies and in big-endian form through the byte-order helpers. Direct writers can
 * take the area pointer and then set or extend the length.
 */
#include "CByteBuffer.h"

#include "ByteOrder.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {
// The limit is a quarter of the size range, so doubling an area or adding two lengths below it
// cannot overflow.
constexpr size_t SIZE_LIMIT = std::numeric_limits<size_t>::max() / 4;

// Big-endian reads and appends through the shared byte-order helpers.
template <class T, T (*Read)(const uint8_t*)> bool readBigEndian(CByteBuffer& buffer, T& value) {
    uint8_t raw[sizeof(T)];
    if (!buffer.fn_bReadBytes(raw, sizeof(raw)))
        return false;
    value = Read(raw);
    return true;
}

template <class T, void (*Write)(uint8_t*, T)> bool appendBigEndian(CByteBuffer& buffer, T value) {
    uint8_t raw[sizeof(T)];
    Write(raw, value);
    return buffer.fn_bAppendBytes(raw, sizeof(raw));
}
} // namespace

CByteBuffer::~CByteBuffer() {
    std::free(m_pArea);
}

void CByteBuffer::fn_vSetGrowStep(size_t step) {
    if (step == 0)
        step = 16;
    if (step > SIZE_LIMIT)
        step = SIZE_LIMIT;
    // The step is rounded up to a multiple of 16, so a step of 20 becomes 32.
    m_nGrowStep = (step + 15) & ~static_cast<size_t>(15);
}

bool CByteBuffer::fn_bSetCursor(size_t offset) {
    if (offset > m_nLength)
        return false;
    m_nCursor = offset;
    return true;
}

bool CByteBuffer::fn_bReadInto(CByteBuffer* other, size_t n) {
    if (!other || other == this || fn_nUnread() < n)
        return false;
    // The target is emptied before reserving, so a failed reserve leaves it empty and this
    // buffer's cursor unmoved.
    other->m_nLength = 0;
    other->m_nCursor = 0;
    other->m_nHead = 0;
    if (!other->fn_bReserve(n))
        return false;
    if (n)
        std::memcpy(other->fn_pMutableData(), fn_pCursorPtr(), n);
    other->m_nLength = n;
    m_nCursor += n;
    return true;
}

bool CByteBuffer::fn_bReadBytes(void* destination, size_t n) {
    if (fn_nUnread() < n)
        return false;
    if (n)
        std::memcpy(destination, fn_pCursorPtr(), n);
    m_nCursor += n;
    return true;
}

bool CByteBuffer::fn_bReadU8(uint8_t& value) {
    return fn_bReadBytes(&value, 1);
}

bool CByteBuffer::fn_bPeekU8(uint8_t& value) const {
    if (fn_nUnread() < 1)
        return false;
    value = *fn_pCursorPtr();
    return true;
}

// The bytes are copied as they lie, in host order, unlike the BE form.
bool CByteBuffer::fn_bReadU16(uint16_t& value) {
    return fn_bReadBytes(&value, 2);
}

bool CByteBuffer::fn_bReadU16BE(uint16_t& value) {
    return readBigEndian<uint16_t, fn_nReadU16BE>(*this, value);
}

bool CByteBuffer::fn_bReadU32(uint32_t& value) {
    return fn_bReadBytes(&value, 4);
}

bool CByteBuffer::fn_bReadU32BE(uint32_t& value) {
    return readBigEndian<uint32_t, fn_nReadU32BE>(*this, value);
}

bool CByteBuffer::fn_bPeekU32BE(uint32_t& value) const {
    if (fn_nUnread() < 4)
        return false;
    value = fn_nReadU32BE(fn_pCursorPtr());
    return true;
}

bool CByteBuffer::fn_bReadU64(uint64_t& value) {
    return fn_bReadBytes(&value, 8);
}

bool CByteBuffer::fn_bReadU64BE(uint64_t& value) {
    return readBigEndian<uint64_t, fn_nReadU64BE>(*this, value);
}

// Makes the area hold at least `needed` bytes from the data start. Removed bytes at
// the front are reclaimed first; a real growth at least doubles the area (rounded
// to the growth step) so that a buffer filled piece by piece is copied O(1) times
// per byte. On failure nothing changes.
bool CByteBuffer::fn_bGrowTo(size_t needed) {
    if (needed <= fn_nCapacity())
        return true;
    if (needed > SIZE_LIMIT)
        return false;
    if (needed <= m_nCapacity) {
        // The area is big enough once the discarded front is dropped, so the data is slid to the
        // start instead of reallocating.
        std::memmove(m_pArea, m_pArea + m_nHead, m_nLength);
        m_nHead = 0;
        return true;
    }
    size_t target = needed;
    if (m_nCapacity > 0 && m_nCapacity <= SIZE_LIMIT / 2 && target < m_nCapacity * 2)
        target = m_nCapacity * 2;
    // Example with step 16 and capacity 64: needed 70 doubles to 128, while needed 200 stays 200
    // and rounds to 208.
    target = (target + m_nGrowStep - 1) / m_nGrowStep * m_nGrowStep;
    uint8_t* area;
    // With no front gap, realloc keeps the data in place; otherwise only the live bytes are copied
    // into a new area.
    if (m_nHead == 0) {
        area = static_cast<uint8_t*>(std::realloc(m_pArea, target));
        if (!area)
            return false;
    } else {
        area = static_cast<uint8_t*>(std::malloc(target));
        if (!area)
            return false;
        std::memcpy(area, m_pArea + m_nHead, m_nLength);
        std::free(m_pArea);
        m_nHead = 0;
    }
    m_pArea = area;
    m_nCapacity = target;
    return true;
}

bool CByteBuffer::fn_bReserve(size_t n) {
    // The check is written as a subtraction so that length plus n is never computed past the
    // limit.
    if (n > SIZE_LIMIT - m_nLength)
        return false;
    return fn_bGrowTo(m_nLength + n);
}

bool CByteBuffer::fn_bAppendBytes(const void* source, size_t n) {
    if (n == 0)
        return true;
    if (!source || !fn_bReserve(n))
        return false;
    std::memcpy(fn_pMutableData() + m_nLength, source, n);
    m_nLength += n;
    return true;
}

bool CByteBuffer::fn_bAppendU16BE(uint16_t value) {
    return appendBigEndian<uint16_t, fn_vWriteU16BE>(*this, value);
}
bool CByteBuffer::fn_bAppendU32BE(uint32_t value) {
    return appendBigEndian<uint32_t, fn_vWriteU32BE>(*this, value);
}
bool CByteBuffer::fn_bAppendU64BE(uint64_t value) {
    return appendBigEndian<uint64_t, fn_vWriteU64BE>(*this, value);
}

bool CByteBuffer::fn_bAppendText(const char* text) {
    return text && fn_bAppendBytes(text, std::strlen(text));
}

bool CByteBuffer::fn_bAppendBuffer(const CByteBuffer* other) {
    if (!other)
        return false;
    if (other == this) {
        // Appending a buffer to itself: the source may move when the area grows.
        size_t n = m_nLength;
        if (!fn_bReserve(n))
            return false;
        std::memcpy(fn_pMutableData() + m_nLength, fn_pMutableData(), n);
        m_nLength += n;
        return true;
    }
    return fn_bAppendBytes(other->fn_pData(), other->m_nLength);
}

void CByteBuffer::fn_vClear() {
    m_nLength = 0;
    m_nCursor = 0;
    m_nHead = 0;
    // The area is kept for reuse, and the free-list link is dropped.
    m_pNextFree = nullptr;
}

void CByteBuffer::fn_vReleaseAreaAbove(size_t limit) {
    if (m_nCapacity <= limit)
        return;
    std::free(m_pArea);
    m_pArea = nullptr;
    m_nCapacity = 0;
    // The content goes with the area: a buffer at or below the limit keeps both, and one above
    // keeps neither.
    m_nLength = 0;
    m_nCursor = 0;
    m_nHead = 0;
}

bool CByteBuffer::fn_bDiscard(size_t n) {
    if (n > m_nLength)
        return false;
    if (n == 0)
        return true;
    m_nLength -= n;
    // Example: length 10, cursor 6 and discard 4 give length 6, head 4 and cursor 2. Discarding
    // everything puts the head back at 0, so the whole area is free again.
    m_nHead = m_nLength == 0 ? 0 : m_nHead + n;
    m_nCursor = m_nCursor > n ? m_nCursor - n : 0;
    return true;
}

bool CByteBuffer::fn_bGetLength(size_t& out) const {
    out = m_nLength;
    return true;
}

bool CByteBuffer::fn_bSetLength(size_t n) {
    if (n > fn_nCapacity())
        return false;
    // Bytes between the old and new length are whatever the area held, and the cursor is pulled
    // back if it lay past the new end.
    m_nLength = n;
    if (m_nCursor > n)
        m_nCursor = n;
    return true;
}

bool CByteBuffer::fn_bGetData(uint8_t*& data, size_t& capacity) {
    // Gives the data start and the room from there, for writing in place before fn_bSetLength or
    // fn_bExtendTo.
    data = m_pArea ? fn_pMutableData() : nullptr;
    capacity = fn_nCapacity();
    return true;
}

bool CByteBuffer::fn_bGetEndPtr(uint8_t*& end) {
    end = m_pArea ? fn_pMutableData() + m_nLength : nullptr;
    return true;
}

bool CByteBuffer::fn_bExtendTo(const uint8_t* pointer) {
    if (!m_pArea || !pointer)
        return false;
    const uint8_t* start = fn_pMutableData();
    if (pointer < start || static_cast<size_t>(pointer - start) > fn_nCapacity())
        return false;
    size_t reach = static_cast<size_t>(pointer - start);
    // The length only grows. With length 10, a pointer 25 bytes past the data start makes it 25,
    // while one 5 bytes past leaves it at 10.
    if (reach > m_nLength)
        m_nLength = reach;
    return true;
}
