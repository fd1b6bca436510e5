// RmffReadIndex: follows the chain of INDX chunks, one per stream, filling each
// stream's list of {timestamp, position, packet number}.
#include "RmffIo.h"

#include <new>

namespace {
constexpr uint64_t INDX_HEADER_SIZE = 20;
constexpr uint64_t INDX_ENTRY_SIZE = 14;

int fn_nReadIndex(RmffFile* file, uint32_t offset) {
    fn_nRmffSetError(RMFF_ERR_OK);
    // Chunks of a sound file do not overlap, so reading more bytes than the file
    // holds means a chain that loops or overlaps itself: give up then.
    uint64_t budget = file->nSize;
    auto spend = [&budget](uint64_t bytes) {
        if (budget < bytes)
            return false;
        budget -= bytes;
        return true;
    };
    for (;;) {
        if (!spend(INDX_HEADER_SIZE))
            return fn_nRmffSetError(RMFF_ERR_DATA);
        if (!fn_bRmffSeek(file, offset))
            return RMFF_ERR_IO;
        uint32_t id = fn_nRmffReadU32(file);
        fn_nRmffReadU32(file); // chunk size
        fn_nRmffReadU16(file); // chunk version
        if (RmffGetLastError() != RMFF_ERR_OK)
            return RmffGetLastError();
        if (id != fn_nRmffFourCC("INDX"))
            return RMFF_ERR_OK;
        uint32_t count = fn_nRmffReadU32(file);
        uint16_t stream = fn_nRmffReadU16(file);
        if (RmffGetLastError() != RMFF_ERR_OK)
            return RmffGetLastError();
        RmffTrack* track = RmffFindTrack(file, stream);
        if (!track)
            return RMFF_ERR_OK;
        uint32_t next = fn_nRmffReadU32(file);
        if (RmffGetLastError() != RMFF_ERR_OK)
            return RmffGetLastError();
        track->vIndex.clear();
        for (uint32_t i = 0; i < count; ++i) {
            if (!spend(INDX_ENTRY_SIZE))
                return fn_nRmffSetError(RMFF_ERR_DATA);
            uint16_t version = fn_nRmffReadU16(file);
            if (RmffGetLastError() != RMFF_ERR_OK)
                return RmffGetLastError();
            if (version != 0)
                return RMFF_ERR_OK;
            RmffIndexEntry entry;
            entry.nTimestamp = fn_nRmffReadU32(file);
            entry.nPosition = fn_nRmffReadU32(file);
            entry.nPacketNumber = fn_nRmffReadU32(file);
            if (RmffGetLastError() != RMFF_ERR_OK)
                return RmffGetLastError();
            if (track->vIndex.empty() || track->vIndex.back().nPosition != entry.nPosition)
                track->vIndex.push_back(entry);
        }
        if (next == 0)
            return RMFF_ERR_OK;
        offset = next;
    }
}
} // namespace

int RmffReadIndex(RmffFile* file, uint32_t offset) {
    if (!file)
        return fn_nRmffSetError(RMFF_ERR_PARAMETERS);
    try {
        return fn_nReadIndex(file, offset);
    } catch (const std::bad_alloc&) {
        return fn_nRmffSetError(RMFF_ERR_NO_MEMORY);
    }
}
