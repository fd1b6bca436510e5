// One bit per VOD piece (8192 bytes of the task's data): the store's record of the
// pieces written, read by the scheduler and the playback window through the store.
// Not locked; its owner locks.
#pragma once

#include "CBTVODBitmapBase.h"

class CBTVODPieceBitmap : public CBTVODBitmapBase {
public:
    CBTVODPieceBitmap() = default;
    CBTVODPieceBitmap(const CBTVODPieceBitmap&) = default;
    CBTVODPieceBitmap& operator=(const CBTVODPieceBitmap&) = default;
    virtual ~CBTVODPieceBitmap() = default;

    virtual void fn_vResetClear(uint32_t n) { fn_vReset(n, 0x00); }
    virtual void fn_vResetSet(uint32_t n) { fn_vReset(n, 0xFF); }
    virtual void fn_vSetBit(uint32_t i) { fn_vSet(i); }
    virtual void fn_vClearBit(uint32_t i) { fn_vClear(i); }
    virtual void fn_vCopyFrom(const CBTVODPieceBitmap& other) { fn_vCopyBits(other); }
    virtual uint32_t fn_nBitCount() const { return m_nCount; }
    // The bytes that hold bits start .. start + length - 1 (clamped to the count). The
    // range is widened down to a byte boundary: first is start rounded down to a
    // multiple of 8 and bit k of the range is bit k - first of the returned bytes.
    // byteLength is in/out: lowered to the span when larger; when smaller, only that
    // many bytes are copied and bits shrinks to match.
    virtual void fn_vGetBitmap1(uint32_t start, uint32_t length, uint8_t* out, uint32_t& byteLength,
                                uint32_t& first, uint32_t& bits) const;
    // Whether every bit first .. last (inclusive) is set; true when first > last. Bits
    // at or beyond the count are not set.
    virtual bool fn_bAllSet(uint32_t first, uint32_t last) const;
};
