/*
 * Finds PROP, DATA and the MDPR stream numbers by walking the header chunks. It then scans the
 * packets after the DATA header and collects keyframe index points per stream. Finally it copies
 * the file up to the end of the last accepted packet, patches four header fields and appends one
 * INDX chunk per MDPR stream. The packet walk and every patch depend on offsets that
 * fn_bReadLayout must find first.
 */
#include "RmIndexer.h"

#include "ByteOrder.h"
#include "ErrorOut.h"
#include "RmChunkWriter.h"

#include <cstring>

namespace {
uint16_t fn_nU16(const std::vector<uint8_t>& b, size_t at) {
    return fn_nReadU16BE(b.data() + at);
}

uint32_t fn_nU32(const std::vector<uint8_t>& b, size_t at) {
    return fn_nReadU32BE(b.data() + at);
}

bool fn_bIdAt(const std::vector<uint8_t>& b, size_t at, const char* id) {
    return std::memcmp(b.data() + at, id, 4) == 0;
}

struct Layout {
    size_t nProp = 0;
    size_t nData = 0;
    uint32_t nHeaders = 0; // chunks before the packets, DATA included
    std::vector<uint16_t> vStreams;
};

bool fn_bReadLayout(const std::vector<uint8_t>& in, Layout& layout, std::string* error) {
    if (in.size() < CRmChunkWriter::FILE_HEADER_SIZE || !fn_bIdAt(in, 0, ".RMF")) {
        return fn_bSetError(error, "not a RealMedia file");
    }
    bool propFound = false;
    size_t at = CRmChunkWriter::FILE_HEADER_SIZE;
    // Each chunk counts toward nHeaders, DATA included. DATA ends the walk before its size is
    // checked, since the indexer rewrites that size. PROP must come before DATA.
    while (at + 10 <= in.size()) {
        uint32_t size = fn_nU32(in, at + 4);
        ++layout.nHeaders;
        if (fn_bIdAt(in, at, "DATA")) {
            layout.nData = at;
            if (!propFound || at + CRmChunkWriter::DATA_HEADER_SIZE > in.size()) {
                return fn_bSetError(error, "no PROP chunk, or a DATA chunk cut short");
            }
            return true;
        }
        // Refusing sizes under 10 keeps at moving forward; a size of zero would otherwise revisit
        // the same chunk forever.
        if (size < 10 || size > in.size() - at) {
            return fn_bSetError(error, "a header chunk runs past the end of the file");
        }
        if (fn_bIdAt(in, at, "PROP")) {
            // PROP must reach past the 4-byte index offset at 38 so that the later patch stays
            // inside the chunk.
            if (size < CRmChunkWriter::PROP_INDEX_OFFSET_AT + 4) {
                return fn_bSetError(error, "PROP chunk too small");
            }
            layout.nProp = at;
            propFound = true;
        } else if (fn_bIdAt(in, at, "MDPR") && size >= 12) {
            layout.vStreams.push_back(fn_nU16(in, at + 10));
        }
        at += size;
    }
    return fn_bSetError(error, "no DATA chunk");
}
} // namespace

bool fn_bAddRealMediaIndex(const std::vector<uint8_t>& in, uint32_t intervalMs,
                           std::vector<uint8_t>& out, std::string* error) {
    Layout layout;
    if (!fn_bReadLayout(in, layout, error))
        return false;

    struct StreamIndex {
        std::vector<RmIndexPoint> vEntries;
    };
    std::vector<StreamIndex> indexes(layout.vStreams.size());
    uint32_t packets = 0;
    size_t at = layout.nData + CRmChunkWriter::DATA_HEADER_SIZE;
    while (at + CRmChunkWriter::PACKET_HEADER_SIZE <= in.size()) {
        uint16_t version = fn_nU16(in, at);
        uint16_t length = fn_nU16(in, at + 2);
        // Version 0 headers are 12 bytes and version 1 headers are 13, and the flags byte is the
        // last header byte. An unknown version, or a length that is too short or runs past the
        // end, stops the walk, and the bytes from there on are dropped.
        size_t header = version == 0 ? 12 : 13;
        if (version > 1 || length < header || length > in.size() - at)
            break;
        uint16_t stream = fn_nU16(in, at + 4);
        uint32_t timestamp = fn_nU32(in, at + 6);
        uint8_t flags = in[at + header - 1];
        // Only packets with flag value 2 are indexed. Every MDPR carrying this stream number gets
        // the entry, so a repeated number fills two indexes.
        for (size_t s = 0; s < layout.vStreams.size(); ++s) {
            if (layout.vStreams[s] != stream || !(flags & 2))
                continue;
            std::vector<RmIndexPoint>& entries = indexes[s].vEntries;
            // With intervalMs 5000, keyframes at 0, 2000, 5000, 9000 and 10000 give entries at 0,
            // 5000 and 10000. The position is the packet's absolute file offset, and the packet
            // number counts packets of all streams.
            if (entries.empty() || timestamp >= entries.back().nTimestamp + intervalMs)
                entries.push_back({timestamp, static_cast<uint32_t>(at), packets});
        }
        ++packets;
        at += length;
    }
    const size_t packetsEnd = at;
    size_t indexBytes = 0;
    for (const StreamIndex& index : indexes)
        indexBytes += CRmChunkWriter::INDX_HEADER_SIZE +
                      CRmChunkWriter::INDX_ENTRY_SIZE * index.vEntries.size();
    // Every offset written is 32-bit, so the end of the last INDX chunk must fit in one.
    if (packetsEnd + indexBytes > UINT32_MAX)
        return fn_bSetError(error, "file too large for 32-bit offsets");

    CRmChunkWriter writer;
    writer.fn_vBytes(in.data(), packetsEnd);
    writer.fn_vPatchU32(CRmChunkWriter::FILE_HEADER_COUNT_AT,
                        layout.nHeaders + static_cast<uint32_t>(indexes.size()));
    // The first INDX starts exactly at packetsEnd. With no MDPR streams no INDX is written and the
    // offset stays 0.
    writer.fn_vPatchU32(layout.nProp + CRmChunkWriter::PROP_INDEX_OFFSET_AT,
                        indexes.empty() ? 0 : static_cast<uint32_t>(packetsEnd));
    writer.fn_vPatchU32(layout.nData + CRmChunkWriter::CHUNK_SIZE_AT,
                        static_cast<uint32_t>(packetsEnd - layout.nData));
    writer.fn_vPatchU32(layout.nData + CRmChunkWriter::DATA_PACKET_COUNT_AT, packets);
    for (size_t s = 0; s < indexes.size(); ++s) {
        // next is where the following INDX begins: the current end plus this chunk's size. The
        // last chunk links to 0.
        size_t next = writer.fn_nSize() + CRmChunkWriter::INDX_HEADER_SIZE +
                      CRmChunkWriter::INDX_ENTRY_SIZE * indexes[s].vEntries.size();
        bool last = s + 1 == indexes.size();
        writer.fn_vIndx(layout.vStreams[s], indexes[s].vEntries,
                        last ? 0 : static_cast<uint32_t>(next));
    }
    out = std::move(writer.fn_rBytes());
    return true;
}
