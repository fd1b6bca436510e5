// One bit per torrent piece: the store's record of complete torrent pieces and each
// connection's view of its peer (BITFIELD and HAVE). Not locked; its owner locks.
#pragma once

#include "CBTVODBitmapBase.h"

class CBTVODBlockBitmap : public CBTVODBitmapBase {
public:
    CBTVODBlockBitmap() = default;
    CBTVODBlockBitmap(const CBTVODBlockBitmap&) = default;
    CBTVODBlockBitmap& operator=(const CBTVODBlockBitmap&) = default;
    virtual ~CBTVODBlockBitmap() = default;

    // Takes bit count bits from the given bytes; bytes the caller does not supply read
    // as clear. A bit count of 0 changes nothing.
    virtual void fn_vSetBytes(const uint8_t* bytes, uint32_t byteLength, uint32_t bitCount);
    virtual void fn_vResetClear(uint32_t n) { fn_vReset(n, 0x00); }
    virtual void fn_vResetSet(uint32_t n) { fn_vReset(n, 0xFF); }
    virtual void fn_vCopyFrom(const CBTVODBlockBitmap& other) { fn_vCopyBits(other); }
    virtual void fn_vSetBit(uint32_t i) { fn_vSet(i); }
    virtual void fn_vClearBit(uint32_t i) { fn_vClear(i); }
    virtual uint32_t fn_nBitCount() const { return m_nCount; }
    // Copies (count + 7) / 8 bytes and sets length to that when the caller's length is
    // enough; otherwise copies only length bytes, leaves length unchanged and says so.
    virtual void fn_vGetBitmap(uint8_t* out, uint32_t& length) const;
    virtual bool fn_bTestBit(uint32_t i) const { return fn_bTest(i); }
    // Percent of set bits among bits 0 .. count - 1; 0 for an empty bitmap.
    virtual float fn_fPercent() const;
};
