/*
 * Tests the indexer on a synthetic file shaped like encoder output: it must add an INDX chunk for
 * each stream, correct the oversized DATA size, keep the header bytes in between, and refuse input
 * that is not well-formed RealMedia.
 */
#include "RmIndexer.h"

#include "ByteOrder.h"
#include "RmChunkWriter.h"
#include "Rmff.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

namespace {
// ffmpeg's layout: header chunks, DATA whose size is 18 bytes too large, packets,
// then 8 zero bytes. Video (stream 0) has a keyframe every 1000 ms at 10 frames per
// second; audio (stream 1) packets are all keyframes, every 500 ms.
std::vector<uint8_t> fn_vUnindexed(uint32_t seconds, size_t& dataAt) {
    CRmChunkWriter w;
    w.fn_vFileHeader(6);
    w.fn_vProp(250000, 0, 0, 2);
    w.fn_vCont("");
    w.fn_vMdpr({0, 200000, "v", "video/x-pn-realvideo", CRmChunkWriter::fn_vVideoTypeSpecific()});
    w.fn_vMdpr(
        {1, 64000, "a", "audio/x-pn-realaudio", CRmChunkWriter::fn_vAudioTypeSpecific(4, 60)});
    dataAt = w.fn_nSize();
    w.fn_vDataHeader(0);
    uint32_t packets = 0;
    for (uint32_t ms = 0; ms < seconds * 1000; ms += 100, ++packets) {
        // Flag 2 marks a keyframe on every tenth video packet, so there is one each second.
        w.fn_vPacket(0, ms, ms % 1000 == 0 ? 2 : 0, 100);
        if (ms % 500 == 0) {
            w.fn_vPacket(1, ms, 2, 30);
            ++packets;
        }
    }
    // The size is set to the real length plus 18, an excess the indexer must remove.
    w.fn_vPatchU32(dataAt + CRmChunkWriter::CHUNK_SIZE_AT,
                   static_cast<uint32_t>(w.fn_nSize() - dataAt + 18));
    // The 8 trailing zero bytes after the packets.
    w.fn_vU32(0);
    w.fn_vU32(0);
    return std::move(w.fn_rBytes());
}

uint32_t fn_nU32(const std::vector<uint8_t>& b, size_t at) {
    return fn_nReadU32BE(b.data() + at);
}
} // namespace

TEST(RmIndexer, IndexesKeyframesAtTheIntervalAndFixesTheDataChunk) {
    size_t dataAt = 0;
    const std::vector<uint8_t> in = fn_vUnindexed(12, dataAt);
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(fn_bAddRealMediaIndex(in, 5000, out, &error)) << error;
    // The packets end before the 8 zero bytes, and that is where the index is expected.
    const size_t packetsEnd = in.size() - 8;
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 60, out.begin() + static_cast<long>(dataAt)),
              std::vector<uint8_t>(in.begin() + 60, in.begin() + static_cast<long>(dataAt)));
    // The corrected DATA size reaches exactly to the end of the packets.
    EXPECT_EQ(fn_nU32(out, dataAt + 4), packetsEnd - dataAt);
    EXPECT_EQ(fn_nU32(out, 14), 7u) << "five header chunks and two INDX chunks";

    CTestTempDir dir;
    RmffFile* file = RmffOpen(dir.fn_sWrite("out.rm", out).c_str());
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(RmffReadHeaders(file), RMFF_ERR_OK);
    EXPECT_EQ(file->cProp.nIndexOffset, packetsEnd);
    // 12 seconds give 120 video packets (one per 100 ms) and 24 audio packets (one per 500 ms).
    EXPECT_EQ(file->cData.nPacketCount, 120u + 24u);
    struct Expect {
        uint16_t stream;
        std::vector<uint32_t> timestamps;
    };
    // With a 5000 ms interval both streams are indexed at 0, 5000 and 10000, although their
    // keyframes come every 1000 and every 500 ms.
    for (const Expect& e : {Expect{0, {0, 5000, 10000}}, Expect{1, {0, 5000, 10000}}}) {
        const RmffTrack* track = RmffFindTrack(file, e.stream);
        ASSERT_NE(track, nullptr);
        std::vector<uint32_t> timestamps;
        for (const RmffIndexEntry& entry : track->vIndex) {
            timestamps.push_back(entry.nTimestamp);
            // Each entry points at a keyframe packet of its stream with its time.
            ASSERT_LT(entry.nPosition + 12, out.size());
            EXPECT_EQ(out[entry.nPosition + 5], e.stream);
            EXPECT_EQ(fn_nU32(out, entry.nPosition + 6), entry.nTimestamp);
            EXPECT_TRUE(out[entry.nPosition + 11] & 2);
        }
        EXPECT_EQ(timestamps, e.timestamps) << "stream " << e.stream;
    }
    RmffClose(file);
}

TEST(RmIndexer, RefusesWhatIsNotRealMedia) {
    std::vector<uint8_t> out;
    std::string error;
    // Only four id bytes, which is too short for a whole file.
    EXPECT_FALSE(fn_bAddRealMediaIndex({'.', 'R', 'M', 'F'}, 5000, out, &error));
    EXPECT_FALSE(error.empty());
    size_t dataAt = 0;
    std::vector<uint8_t> cut = fn_vUnindexed(2, dataAt);
    // Cut 4 bytes into the DATA chunk, so its header is incomplete.
    cut.resize(dataAt + 4);
    EXPECT_FALSE(fn_bAddRealMediaIndex(cut, 5000, out, &error));
    std::vector<uint8_t> bad = fn_vUnindexed(2, dataAt);
    bad[CRmChunkWriter::FILE_HEADER_SIZE + 4] = 0xFF; // PROP size past the end
    EXPECT_FALSE(fn_bAddRealMediaIndex(bad, 5000, out, &error));
}
