/*
 * Implements bit access for both bitmaps. Reads and writes check the index against the bit count,
 * never against the byte size, so fn_vSet and fn_vClear leave the spare bits of the last byte
 * untouched.
 */
#include "CBTVODBitmapBase.h"

void CBTVODBitmapBase::fn_vReset(uint32_t n, uint8_t fill) {
    // A count of 0 leaves the old bytes and count in place.
    if (n == 0)
        return;
    m_vBytes.assign(fn_nBytesFor(n), fill);
    m_nCount = n;
}

void CBTVODBitmapBase::fn_vCopyBits(const CBTVODBitmapBase& other) {
    if (this == &other)
        return;
    m_vBytes = other.m_vBytes;
    m_nCount = other.m_nCount;
}

void CBTVODBitmapBase::fn_vSet(uint32_t i) {
    if (i < m_nCount)
        m_vBytes[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
}

void CBTVODBitmapBase::fn_vClear(uint32_t i) {
    if (i < m_nCount)
        m_vBytes[i / 8] &= static_cast<uint8_t>(~(0x80u >> (i % 8)));
}

bool CBTVODBitmapBase::fn_bTest(uint32_t i) const {
    return i < m_nCount && (m_vBytes[i / 8] & (0x80u >> (i % 8))) != 0;
}
