// Storage shared by the torrent-piece and VOD-piece bitmaps: a byte array and a bit
// count. Bit i lives in byte i / 8 under the mask 0x80 >> (i % 8), the order of the
// BitTorrent bitfield. The array always holds (count + 7) / 8 bytes; the spare bits
// after the last one keep whatever the last reset or byte copy left there.
#pragma once

#include <cstdint>
#include <vector>

class CBTVODBitmapBase {
public:
    static uint32_t fn_nBytesFor(uint32_t bits) { return (bits + 7u) / 8u; }

protected:
    CBTVODBitmapBase() = default;
    ~CBTVODBitmapBase() = default;

    // Replaces the array by (n + 7) / 8 bytes of the fill value; n = 0 changes nothing.
    void fn_vReset(uint32_t n, uint8_t fill);
    void fn_vCopyBits(const CBTVODBitmapBase& other);
    // Out-of-range indices are ignored (writes) or read as clear.
    void fn_vSet(uint32_t i);
    void fn_vClear(uint32_t i);
    bool fn_bTest(uint32_t i) const;

    std::vector<uint8_t> m_vBytes;
    uint32_t m_nCount = 0;
};
