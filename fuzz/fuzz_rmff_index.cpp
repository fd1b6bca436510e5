// RmffReadIndex over arbitrary bytes placed where a sound file's PROP says the index
// is: the headers still read, and every stream's index keeps no two neighbouring
// entries with the same position.
#include "FuzzMemFile.h"
#include "RmChunkWriter.h"
#include "Rmff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CRmChunkWriter writer;
    writer.fn_vFileHeader(5);
    const size_t prop = writer.fn_nSize();
    writer.fn_vProp(0, 0, 0, 2);
    writer.fn_vMdpr({0, 0, "v", "video/x-pn-realvideo", CRmChunkWriter::fn_vVideoTypeSpecific()});
    writer.fn_vMdpr(
        {1, 0, "a", "audio/x-pn-realaudio", CRmChunkWriter::fn_vAudioTypeSpecific(4, 60)});
    writer.fn_vDataHeader(0);
    const uint32_t indexAt = static_cast<uint32_t>(writer.fn_nSize());
    writer.fn_vPatchU32(prop + CRmChunkWriter::PROP_INDEX_OFFSET_AT, indexAt);
    writer.fn_vBytes(data, size);
    RmffFile* file = RmffOpen(fn_sFuzzMemFile(writer.fn_rBytes()).c_str());
    if (!file || RmffReadHeaders(file) != RMFF_ERR_OK || file->vTracks.size() != 2)
        std::abort();
    // A second read from a point inside the fuzzed region.
    RmffReadIndex(file, indexAt + (size ? data[0] : 0));
    for (const RmffTrack& track : file->vTracks)
        for (size_t i = 1; i < track.vIndex.size(); ++i)
            if (track.vIndex[i].nPosition == track.vIndex[i - 1].nPosition)
                std::abort();
    RmffClose(file);
    return 0;
}
