/*
 * Reads the store's piece bitmap in bulk. One path copies the whole bytes that cover a range of
 * bits, for sending. The other tests whether every bit in a range is set, checking partial bytes
 * bit by bit and full bytes all at once.
 */
#include "CBTVODPieceBitmap.h"

#include "Diagnostics.h"

#include <algorithm>
#include <cstring>

void CBTVODPieceBitmap::fn_vGetBitmap1(uint32_t start, uint32_t length, uint8_t* out,
                                       uint32_t& byteLength, uint32_t& first,
                                       uint32_t& bits) const {
    // Rounding down keeps the copy byte-aligned. For example, start 13, length 10 and count 100
    // give first 8, end 23 and bits 15, so the copied bytes begin with bit 8.
    first = start & ~7u;
    // The sum is taken in 64 bits so that start + length cannot wrap before the clamp to the
    // count.
    uint64_t end = std::min<uint64_t>(uint64_t{start} + length, m_nCount);
    if (end <= first) {
        bits = 0;
        byteLength = 0;
        return;
    }
    bits = static_cast<uint32_t>(end - first);
    uint32_t span = fn_nBytesFor(bits);
    if (byteLength < span) {
        fn_vPrintDiag(DIAG_ENGINE,
                      "CBTVODPieceBitmap::fn_vGetBitmap1: room for %u bytes, %u needed\n",
                      byteLength, span);
        // When the caller's room is short, bits reports only what the copied bytes can hold: for
        // example, 1 byte of room gives bits 8.
        bits = byteLength * 8;
    } else {
        byteLength = span;
    }
    if (out && byteLength)
        std::memcpy(out, m_vBytes.data() + first / 8, byteLength);
}

bool CBTVODPieceBitmap::fn_bAllSet(uint32_t first, uint32_t last) const {
    if (first > last)
        return true;
    if (last >= m_nCount)
        return false;
    uint64_t i = first;
    // Three phases run here: single bits up to a byte boundary, then full bytes compared with
    // 0xFF, then the trailing bits. For the range 3..20, bits 3-7 are tested one at a time, byte 1
    // (bits 8-15) at once, and bits 16-20 one at a time.
    for (; i <= last && i % 8 != 0; ++i)
        if (!fn_bTest(static_cast<uint32_t>(i)))
            return false;
    for (; i + 7 <= last; i += 8)
        if (m_vBytes[i / 8] != 0xFF)
            return false;
    for (; i <= last; ++i)
        if (!fn_bTest(static_cast<uint32_t>(i)))
            return false;
    return true;
}
