/*
 * Moves torrent-piece bits between the base storage and raw byte arrays, and counts them. Bytes
 * are copied verbatim, spare bits included. Counting reads whole bytes with popcount and the tail
 * bit by bit.
 */
#include "CBTVODBlockBitmap.h"

#include "Diagnostics.h"

#include <algorithm>
#include <bit>
#include <cstring>

void CBTVODBlockBitmap::fn_vSetBytes(const uint8_t* bytes, uint32_t byteLength, uint32_t bitCount) {
    if (bitCount == 0)
        return;
    // Zero-filled first, so bytes beyond byteLength stay clear, and so do all bytes when bytes is
    // null.
    fn_vReset(bitCount, 0x00);
    uint32_t copied = std::min(byteLength, fn_nBytesFor(bitCount));
    if (bytes && copied)
        std::memcpy(m_vBytes.data(), bytes, copied);
}

void CBTVODBlockBitmap::fn_vGetBitmap(uint8_t* out, uint32_t& length) const {
    uint32_t needed = fn_nBytesFor(m_nCount);
    uint32_t copied = needed;
    if (length < needed) {
        fn_vPrintDiag(DIAG_ENGINE,
                      "CBTVODBlockBitmap::fn_vGetBitmap: room for %u bytes, %u needed\n", length,
                      needed);
        copied = length;
    } else {
        length = needed;
    }
    if (out && copied)
        std::memcpy(out, m_vBytes.data(), copied);
}

float CBTVODBlockBitmap::fn_fPercent() const {
    if (m_nCount == 0)
        return 0.0f;
    uint32_t set = 0;
    uint32_t whole = m_nCount / 8;
    for (uint32_t b = 0; b < whole; ++b)
        set += static_cast<uint32_t>(std::popcount(m_vBytes[b]));
    // Example: with 10 bits, byte 0 is counted by popcount and bits 8 and 9 by test, so the six
    // spare bits never count.
    for (uint32_t i = whole * 8; i < m_nCount; ++i)
        set += fn_bTest(i) ? 1u : 0u;
    return static_cast<float>(static_cast<double>(set) * 100.0 / m_nCount);
}
