// RmffReadHeaders over arbitrary chunk bytes after a valid file header: it must
// return a result, never read out of bounds, and be repeatable.
#include "FuzzMemFile.h"
#include "RmChunkWriter.h"
#include "Rmff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CRmChunkWriter writer;
    writer.fn_vFileHeader(0);
    writer.fn_vBytes(data, size);
    RmffFile* file = RmffOpen(fn_sFuzzMemFile(writer.fn_rBytes()).c_str());
    if (!file)
        std::abort();
    int result = RmffReadHeaders(file);
    if ((result == RMFF_ERR_OK) != file->bHeadersRead)
        std::abort();
    if (result == RMFF_ERR_OK && (!file->cProp.bFound || !file->cData.bFound))
        std::abort();
    for (const RmffTrack& track : file->vTracks)
        if (RmffFindTrack(file, track.nId) == nullptr)
            std::abort();
    if (result == RMFF_ERR_OK && RmffReadHeaders(file) != RMFF_ERR_OK)
        std::abort();
    RmffClose(file);
    return 0;
}
