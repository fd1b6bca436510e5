// RmffReadHeaders: the file header, then PROP, CONT and MDPR chunks in any order up
// to the DATA chunk; then the index named by PROP.
#include "RmffIo.h"

#include "ByteOrder.h"

#include <new>

namespace {
bool fn_bFailed() {
    return RmffGetLastError() != RMFF_ERR_OK;
}

// Reads a fixed 40 bytes and only stores the declared size; bFound is set even after a failed
// read, whose error then ends the header loop.
void fn_vReadProp(RmffFile* file, uint32_t size, uint16_t version) {
    RmffPropHeader& prop = file->cProp;
    prop.nSize = size;
    prop.nObjectVersion = version;
    prop.nMaxBitRate = fn_nRmffReadU32(file);
    prop.nAvgBitRate = fn_nRmffReadU32(file);
    prop.nMaxPacketSize = fn_nRmffReadU32(file);
    prop.nAvgPacketSize = fn_nRmffReadU32(file);
    prop.nPacketCount = fn_nRmffReadU32(file);
    prop.nDuration = fn_nRmffReadU32(file);
    prop.nPreroll = fn_nRmffReadU32(file);
    prop.nIndexOffset = fn_nRmffReadU32(file);
    prop.nDataOffset = fn_nRmffReadU32(file);
    prop.nStreamCount = fn_nRmffReadU16(file);
    prop.nFlags = fn_nRmffReadU16(file);
    prop.bFound = true;
}

void fn_vReadCont(RmffFile* file) {
    RmffContHeader& cont = file->cCont;
    // Cleared first so a repeated CONT keeps none of the earlier texts; bFound stays false if any
    // of the four length-prefixed texts fails to read.
    cont = RmffContHeader{};
    for (std::string* text : {&cont.sTitle, &cont.sAuthor, &cont.sCopyright, &cont.sComment}) {
        uint16_t length = fn_nRmffReadU16(file);
        if (fn_bFailed() || !fn_bRmffReadBytes(file, length, *text))
            return;
    }
    cont.bFound = true;
}

// Returns false when the stream's data contradict its declared kind.
bool fn_bReadMdpr(RmffFile* file) {
    // A track is appended only when every field was read. Read failures return true with the error
    // set, which ends the header loop.
    RmffTrack track;
    track.nId = fn_nRmffReadU16(file);
    track.nMaxBitRate = fn_nRmffReadU32(file);
    track.nAvgBitRate = fn_nRmffReadU32(file);
    track.nMaxPacketSize = fn_nRmffReadU32(file);
    track.nAvgPacketSize = fn_nRmffReadU32(file);
    track.nStartTime = fn_nRmffReadU32(file);
    track.nPreroll = fn_nRmffReadU32(file);
    track.nDuration = fn_nRmffReadU32(file);
    if (fn_bFailed() || !fn_bRmffReadBytes(file, fn_nRmffReadU8(file), track.sName) ||
        fn_bFailed() || !fn_bRmffReadBytes(file, fn_nRmffReadU8(file), track.sMimeType))
        return true;
    uint32_t length = fn_nRmffReadU32(file);
    if (fn_bFailed() || !fn_bRmffReadBytes(file, length, track.vTypeSpecific))
        return true;
    const std::vector<uint8_t>& data = track.vTypeSpecific;
    // Over 33 bytes with "VIDO" at bytes 4 to 7 means video; over 55 bytes starting with the fixed
    // tag means audio; anything else stays unknown.
    if (data.size() > 33 && fn_nReadU32BE(data.data() + 4) == fn_nRmffFourCC("VIDO")) {
        track.nType = RMFF_TRACK_TYPE_VIDEO;
    } else if (data.size() > 55 && fn_nReadU32BE(data.data()) == 0x2E7261FD) {
        track.nType = RMFF_TRACK_TYPE_AUDIO;
        // An audio block marked version 5 must hold at least 70 bytes: at 60 bytes the track is
        // dropped and the whole header read fails with RMFF_ERR_DATA.
        if (data[4] == 0 && data[5] == 5 && data.size() < 70) {
            fn_nRmffSetError(RMFF_ERR_DATA, "RealAudio v5 data indicated but data too small");
            return false;
        }
    }
    file->vTracks.push_back(std::move(track));
    return true;
}

void fn_vReadData(RmffFile* file) {
    RmffDataHeader& data = file->cData;
    // Subtracts the 10-byte chunk header just read: a DATA header at 500 leaves the position at
    // 510, so nStart is 500.
    data.nStart = fn_nRmffTell(file) - 10;
    data.nPacketCount = fn_nRmffReadU32(file);
    data.nNextDataHeader = fn_nRmffReadU32(file);
    data.bFound = !fn_bFailed();
}

int fn_nReadHeaders(RmffFile* file) {
    if (file->bHeadersRead)
        return fn_nRmffSetError(RMFF_ERR_OK);
    fn_nRmffSetError(RMFF_ERR_OK);
    if (!fn_bRmffSeek(file, 0))
        return RMFF_ERR_IO;
    RmffFileHeader& header = file->cFileHeader;
    header.nObjectId = fn_nRmffReadU32(file);
    header.nSize = fn_nRmffReadU32(file);
    header.nObjectVersion = fn_nRmffReadU16(file);
    header.nFileVersion = fn_nRmffReadU32(file);
    header.nHeaderCount = fn_nRmffReadU32(file);
    if (fn_bFailed())
        return RmffGetLastError();

    // Chunks come in any order until DATA; a repeated PROP overwrites, a repeated MDPR adds
    // another track, and an unknown id fails the read.
    while (!fn_bFailed() && !file->cData.bFound) {
        uint32_t id = fn_nRmffReadU32(file);
        uint32_t size = fn_nRmffReadU32(file);
        uint16_t version = fn_nRmffReadU16(file);
        if (fn_bFailed())
            break;
        if (id == fn_nRmffFourCC("PROP")) {
            fn_vReadProp(file, size, version);
        } else if (id == fn_nRmffFourCC("CONT")) {
            fn_vReadCont(file);
        } else if (id == fn_nRmffFourCC("MDPR")) {
            if (!fn_bReadMdpr(file))
                return RMFF_ERR_DATA;
        } else if (id == fn_nRmffFourCC("DATA")) {
            fn_vReadData(file);
        } else {
            return fn_nRmffSetError(RMFF_ERR_DATA);
        }
    }
    // Both PROP and DATA are required; a read error that ended the loop before both were found is
    // reported here as RMFF_ERR_DATA.
    if (!file->cProp.bFound || !file->cData.bFound)
        return fn_nRmffSetError(RMFF_ERR_DATA);

    if (file->cProp.nIndexOffset != 0) {
        // Index errors are discarded by the reset below; the position returns to just after the
        // DATA header.
        uint64_t resume = fn_nRmffTell(file);
        RmffReadIndex(file, file->cProp.nIndexOffset);
        fn_bRmffSeek(file, resume);
    }
    file->bHeadersRead = true;
    return fn_nRmffSetError(RMFF_ERR_OK);
}
} // namespace

int RmffReadHeaders(RmffFile* file) {
    if (!file)
        return fn_nRmffSetError(RMFF_ERR_PARAMETERS);
    try {
        // Only bad_alloc is caught; bHeadersRead stays false, so a later call reads again.
        return fn_nReadHeaders(file);
    } catch (const std::bad_alloc&) {
        return fn_nRmffSetError(RMFF_ERR_NO_MEMORY);
    }
}
