/*
 * Tests the RealMedia reader against files built byte by byte with CRmChunkWriter and written into
 * a folder for each test. The tests cover opening, header and track parsing, index chains, and how
 * damaged or cut files are reported through return codes and the last-error state. fn_cBuild gives
 * the shared two-stream layout and records where DATA and the index start, so tests can patch or
 * cut bytes at known offsets.
 */
#include "Rmff.h"

#include "RmChunkWriter.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
constexpr uint16_t VIDEO = 0;
constexpr uint16_t AUDIO = 1;

// Offsets into the bytes at which the tests cut or patch.
struct Synthetic {
    std::vector<uint8_t> bytes;
    size_t dataAt = 0;
    size_t dataEnd = 0; // end of the DATA chunk header
    size_t indexAt = 0;
};

// A two-stream file (video 0, audio 1) with a few packets; one INDX chunk per list
// in indexes (stream number, entries), chained in order. prop index offset 0 when
// there are none.
Synthetic fn_cBuild(const std::vector<std::pair<uint16_t, std::vector<RmIndexPoint>>>& indexes,
                    std::vector<uint8_t> audioTypeSpecific = {}) {
    // An empty argument means the default audio data; the stream-kind test passes other data to
    // place it in the audio MDPR.
    if (audioTypeSpecific.empty())
        audioTypeSpecific = CRmChunkWriter::fn_vAudioTypeSpecific(4, 60);
    CRmChunkWriter w;
    w.fn_vFileHeader(7);
    const size_t prop = w.fn_nSize();
    w.fn_vProp(250000, 0, 0, 2);
    w.fn_vCont("clip");
    w.fn_vMdpr(
        {VIDEO, 200000, "video", "video/x-pn-realvideo", CRmChunkWriter::fn_vVideoTypeSpecific()});
    w.fn_vMdpr({AUDIO, 64000, "audio", "audio/x-pn-realaudio", audioTypeSpecific});
    Synthetic s;
    s.dataAt = w.fn_nSize();
    // Offset 42 of PROP receives the DATA position, which the reader must report as nDataOffset.
    w.fn_vPatchU32(prop + 42, static_cast<uint32_t>(s.dataAt));
    w.fn_vDataHeader(4);
    s.dataEnd = w.fn_nSize();
    // Four packets, all flagged 2: times 0 and 200 are video, and times 100 and 300 are audio.
    for (uint32_t ts : {0u, 100u, 200u, 300u})
        w.fn_vPacket(ts % 200 ? AUDIO : VIDEO, ts, 2, 40);
    s.indexAt = w.fn_nSize();
    // The index offset stays 0 when no indexes are given, and the reader must then leave every
    // track's index empty.
    if (!indexes.empty())
        w.fn_vPatchU32(prop + CRmChunkWriter::PROP_INDEX_OFFSET_AT,
                       static_cast<uint32_t>(s.indexAt));
    for (size_t i = 0; i < indexes.size(); ++i) {
        // Each chunk's next pointer is where the following chunk will start, that is its header
        // plus one entry size per entry; the last chunk gets 0, which ends the chain.
        size_t next = w.fn_nSize() + CRmChunkWriter::INDX_HEADER_SIZE +
                      CRmChunkWriter::INDX_ENTRY_SIZE * indexes[i].second.size();
        w.fn_vIndx(indexes[i].first, indexes[i].second,
                   i + 1 == indexes.size() ? 0 : static_cast<uint32_t>(next));
    }
    s.bytes = std::move(w.fn_rBytes());
    return s;
}

// Lets unique_ptr close files with RmffClose, so a file is still closed when an ASSERT returns
// early.
struct Closer {
    void operator()(RmffFile* f) const { RmffClose(f); }
};
using RmffPtr = std::unique_ptr<RmffFile, Closer>;

class RmffReader : public ::testing::Test {
protected:
    // Every call writes to the same f.rm in the test's folder, replacing what an earlier call
    // wrote.
    RmffPtr fn_pOpen(const std::vector<uint8_t>& bytes) {
        return RmffPtr(RmffOpen(m_cDir.fn_sWrite("f.rm", bytes).c_str()));
    }
    CTestTempDir m_cDir;
};

// Only the positions of a track's entries, for comparing with an expected list.
std::vector<uint32_t> fn_vPositions(const RmffTrack* track) {
    std::vector<uint32_t> out;
    for (const RmffIndexEntry& e : track->vIndex)
        out.push_back(e.nPosition);
    return out;
}
} // namespace

TEST_F(RmffReader, OpenAcceptsOnlyRealMediaFiles) {
    // A null path fails with RMFF_ERR_PARAMETERS, and a missing file fails with RMFF_ERR_IO.
    EXPECT_EQ(RmffOpen(nullptr), nullptr);
    EXPECT_EQ(RmffGetLastError(), RMFF_ERR_PARAMETERS);
    EXPECT_STREQ(RmffGetLastErrorText(), "Invalid parameters");

    EXPECT_EQ(RmffOpen(m_cDir.fn_sFile("absent.rm").c_str()), nullptr);
    EXPECT_EQ(RmffGetLastError(), RMFF_ERR_IO);

    // An empty file, a three-byte file and one whose fourth id byte differs are all refused as not
    // RealMedia.
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{'.', 'R', 'M'},
          std::vector<uint8_t>{'.', 'R', 'M', 'G', 0, 0}}) {
        EXPECT_EQ(fn_pOpen(bytes), nullptr);
        EXPECT_EQ(RmffGetLastError(), RMFF_ERR_NOT_RMFF);
        EXPECT_STREQ(RmffGetLastErrorText(), "File is not a RealMedia file");
    }

    const Synthetic s = fn_cBuild({});
    RmffPtr file = fn_pOpen(s.bytes);
    ASSERT_NE(file, nullptr);
    // A successful open resets the last error that the failures above left.
    EXPECT_EQ(RmffGetLastError(), RMFF_ERR_OK);
    EXPECT_STREQ(RmffGetLastErrorText(), "No error");
    EXPECT_EQ(file->nSize, s.bytes.size());
}

TEST_F(RmffReader, ReadsHeadersTracksAndIndexes) {
    // Entries are given as timestamp, position and packet number, as the checks on vIndex[2] show;
    // the two chunks are chained video first, then audio.
    const Synthetic s = fn_cBuild({{VIDEO, {{0, 100, 0}, {5000, 900, 7}, {10000, 1800, 15}}},
                                   {AUDIO, {{0, 60, 1}, {4990, 880, 6}}}});
    RmffPtr file = fn_pOpen(s.bytes);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(RmffReadHeaders(file.get()), RMFF_ERR_OK);
    EXPECT_TRUE(file->bHeadersRead);
    EXPECT_EQ(file->cFileHeader.nHeaderCount, 7u);
    EXPECT_EQ(file->cProp.nAvgBitRate, 250000u);
    EXPECT_EQ(file->cProp.nIndexOffset, s.indexAt);
    EXPECT_EQ(file->cProp.nDataOffset, s.dataAt);
    EXPECT_EQ(file->cProp.nStreamCount, 2u);
    EXPECT_EQ(file->cCont.sTitle, "clip");
    EXPECT_EQ(file->cData.nStart, s.dataAt);
    EXPECT_EQ(file->cData.nPacketCount, 4u);

    ASSERT_EQ(file->vTracks.size(), 2u);
    const RmffTrack* video = RmffFindTrack(file.get(), VIDEO);
    const RmffTrack* audio = RmffFindTrack(file.get(), AUDIO);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    // No stream 2 is declared, so the lookup gives null.
    EXPECT_EQ(RmffFindTrack(file.get(), 2), nullptr);
    EXPECT_EQ(video->nType, RMFF_TRACK_TYPE_VIDEO);
    EXPECT_EQ(video->sMimeType, "video/x-pn-realvideo");
    EXPECT_EQ(video->nAvgBitRate, 200000u);
    EXPECT_EQ(audio->nType, RMFF_TRACK_TYPE_AUDIO);
    EXPECT_EQ(audio->sName, "audio");
    EXPECT_EQ(fn_vPositions(video), (std::vector<uint32_t>{100, 900, 1800}));
    EXPECT_EQ(video->vIndex[2].nTimestamp, 10000u);
    EXPECT_EQ(video->vIndex[2].nPacketNumber, 15u);
    EXPECT_EQ(fn_vPositions(audio), (std::vector<uint32_t>{60, 880}));

    // A second call keeps what was read.
    EXPECT_EQ(RmffReadHeaders(file.get()), RMFF_ERR_OK);
    // Still 3 entries, so the second call did not append a second copy.
    EXPECT_EQ(video->vIndex.size(), 3u);
    EXPECT_EQ(RmffReadHeaders(nullptr), RMFF_ERR_PARAMETERS);
    // A null file passed to the lookup also sets the last error.
    EXPECT_EQ(RmffFindTrack(nullptr, 0), nullptr);
    EXPECT_EQ(RmffGetLastError(), RMFF_ERR_PARAMETERS);
}

TEST_F(RmffReader, FileEndingBeforeTheDataChunkIsInconsistent) {
    const Synthetic s = fn_cBuild({});
    // Every cut from 4 bytes up to the end of the DATA header: open still succeeds because the id
    // is present, but header reading must fail.
    for (size_t cut = 4; cut < s.dataEnd; ++cut) {
        RmffPtr file = fn_pOpen(
            std::vector<uint8_t>(s.bytes.begin(), s.bytes.begin() + static_cast<long>(cut)));
        ASSERT_NE(file, nullptr) << cut;
        EXPECT_NE(RmffReadHeaders(file.get()), RMFF_ERR_OK) << cut;
        // A cut shorter than the file header is an I/O error, and any later cut is inconsistent
        // data.
        const int expected = cut < CRmChunkWriter::FILE_HEADER_SIZE ? RMFF_ERR_IO : RMFF_ERR_DATA;
        EXPECT_EQ(RmffGetLastError(), expected) << cut;
        // A failed read must leave the flag false.
        EXPECT_FALSE(file->bHeadersRead) << cut;
    }
}

TEST_F(RmffReader, IndexOffsetZeroGivesEmptyIndexes) {
    RmffPtr file = fn_pOpen(fn_cBuild({}).bytes);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(RmffReadHeaders(file.get()), RMFF_ERR_OK);
    for (const RmffTrack& track : file->vTracks)
        EXPECT_TRUE(track.vIndex.empty());
}

TEST_F(RmffReader, RepeatedPositionsKeepTheFirstOfEachRun) {
    // Positions 100, 100, 200, 200, 200, 100: repeats in a row collapse, but the later return to
    // 100 starts a new run and stays.
    const Synthetic s = fn_cBuild(
        {{VIDEO,
          {{0, 100, 0}, {40, 100, 1}, {80, 200, 2}, {120, 200, 3}, {160, 200, 4}, {200, 100, 5}}}});
    RmffPtr file = fn_pOpen(s.bytes);
    ASSERT_EQ(RmffReadHeaders(file.get()), RMFF_ERR_OK);
    const RmffTrack* video = RmffFindTrack(file.get(), VIDEO);
    EXPECT_EQ(fn_vPositions(video), (std::vector<uint32_t>{100, 200, 100}));
    // The kept 200 entry is the first of its run, at 80 ms.
    EXPECT_EQ(video->vIndex[1].nTimestamp, 80u);
}

TEST_F(RmffReader, NonZeroEntryVersionStopsTheWholeIndexRead) {
    Synthetic s = fn_cBuild(
        {{VIDEO, {{0, 100, 0}, {5000, 900, 7}, {10000, 1800, 15}}}, {AUDIO, {{0, 60, 1}}}});
    // Version field of the video index's third entry.
    size_t third =
        s.indexAt + CRmChunkWriter::INDX_HEADER_SIZE + 2 * CRmChunkWriter::INDX_ENTRY_SIZE;
    // Makes that version field nonzero.
    s.bytes[third + 1] = 1;
    RmffPtr file = fn_pOpen(s.bytes);
    ASSERT_EQ(RmffReadHeaders(file.get()), RMFF_ERR_OK);
    // Entries before the bad one are kept, the audio chunk after it is never read, and header
    // reading still succeeds.
    EXPECT_EQ(fn_vPositions(RmffFindTrack(file.get(), VIDEO)), (std::vector<uint32_t>{100, 900}));
    EXPECT_TRUE(RmffFindTrack(file.get(), AUDIO)->vIndex.empty());
}

TEST_F(RmffReader, IndexCutShortKeepsWhatArrivedAndReportsIt) {
    const Synthetic whole = fn_cBuild({{VIDEO, {{0, 100, 0}, {5000, 900, 7}, {10000, 1800, 15}}}});
    // One whole entry and 5 bytes of the second entry remain.
    const size_t cut =
        whole.indexAt + CRmChunkWriter::INDX_HEADER_SIZE + CRmChunkWriter::INDX_ENTRY_SIZE + 5;
    RmffPtr file = fn_pOpen(
        std::vector<uint8_t>(whole.bytes.begin(), whole.bytes.begin() + static_cast<long>(cut)));
    // A cut index does not fail header reading, and the entry that was read in full is kept.
    ASSERT_EQ(RmffReadHeaders(file.get()), RMFF_ERR_OK);
    EXPECT_EQ(fn_vPositions(RmffFindTrack(file.get(), VIDEO)), (std::vector<uint32_t>{100}));
    // Reading the index directly does report the cut as an I/O error, and an offset past the end
    // as well.
    EXPECT_EQ(RmffReadIndex(file.get(), static_cast<uint32_t>(whole.indexAt)), RMFF_ERR_IO);
    EXPECT_EQ(RmffReadIndex(file.get(), static_cast<uint32_t>(cut + 1000)), RMFF_ERR_IO);
    EXPECT_EQ(RmffReadIndex(nullptr, 0), RMFF_ERR_PARAMETERS);
}

TEST_F(RmffReader, IndexChainsThatLoopOrNameNoStreamEnd) {
    Synthetic s = fn_cBuild({{VIDEO, {{0, 100, 0}}}});
    // Point the chunk's next-index field back at itself.
    CRmChunkWriter w;
    w.fn_rBytes() = s.bytes;
    // The next-index field, 16 bytes into the chunk, now names the chunk itself.
    w.fn_vPatchU32(s.indexAt + 16, static_cast<uint32_t>(s.indexAt));
    RmffPtr looping = fn_pOpen(w.fn_rBytes());
    ASSERT_EQ(RmffReadHeaders(looping.get()), RMFF_ERR_OK);
    // The loop is reported as inconsistent data, and the single entry is not added a second time.
    EXPECT_EQ(RmffReadIndex(looping.get(), static_cast<uint32_t>(s.indexAt)), RMFF_ERR_DATA);
    EXPECT_EQ(RmffFindTrack(looping.get(), VIDEO)->vIndex.size(), 1u);

    // A first chunk for stream 9, which no MDPR declares, ends the chain, so the valid video chunk
    // after it is not read.
    RmffPtr unknown = fn_pOpen(fn_cBuild({{9, {{0, 100, 0}}}, {VIDEO, {{0, 100, 0}}}}).bytes);
    ASSERT_EQ(RmffReadHeaders(unknown.get()), RMFF_ERR_OK);
    EXPECT_TRUE(RmffFindTrack(unknown.get(), VIDEO)->vIndex.empty());
}

TEST_F(RmffReader, StreamKindsFollowTheTypeSpecificData) {
    struct Case {
        std::vector<uint8_t> data;
        int result;
        int type;
    };
    std::vector<uint8_t> shortVideo = CRmChunkWriter::fn_vVideoTypeSpecific();
    shortVideo.resize(33);
    // Each case goes into the audio stream's MDPR, so the kind follows the data and not the audio
    // MIME type. With first argument 4, a second argument of 56 gives audio and 55 gives unknown;
    // with 5, 70 gives audio and 69 fails the whole read. Shortened video data, like any other
    // data, is only unknown.
    const Case cases[] = {
        {CRmChunkWriter::fn_vAudioTypeSpecific(4, 56), RMFF_ERR_OK, RMFF_TRACK_TYPE_AUDIO},
        {CRmChunkWriter::fn_vAudioTypeSpecific(4, 55), RMFF_ERR_OK, RMFF_TRACK_TYPE_UNKNOWN},
        {CRmChunkWriter::fn_vAudioTypeSpecific(5, 70), RMFF_ERR_OK, RMFF_TRACK_TYPE_AUDIO},
        {CRmChunkWriter::fn_vAudioTypeSpecific(5, 69), RMFF_ERR_DATA, 0},
        {CRmChunkWriter::fn_vVideoTypeSpecific(), RMFF_ERR_OK, RMFF_TRACK_TYPE_VIDEO},
        {shortVideo, RMFF_ERR_OK, RMFF_TRACK_TYPE_UNKNOWN},
        {std::vector<uint8_t>(3, 0), RMFF_ERR_OK, RMFF_TRACK_TYPE_UNKNOWN},
    };
    for (const Case& c : cases) {
        RmffPtr file = fn_pOpen(fn_cBuild({}, c.data).bytes);
        // The data size in the message tells the failing case apart.
        ASSERT_EQ(RmffReadHeaders(file.get()), c.result) << c.data.size();
        if (c.result != RMFF_ERR_OK) {
            EXPECT_STREQ(RmffGetLastErrorText(), "RealAudio v5 data indicated but data too small");
            continue;
        }
        EXPECT_EQ(RmffFindTrack(file.get(), AUDIO)->nType, c.type) << c.data.size();
    }
}

TEST_F(RmffReader, UnknownChunksAndOversizedLengthsAreRefused) {
    Synthetic s = fn_cBuild({});
    // Turn the CONT chunk's id into an unknown one.
    std::vector<uint8_t> unknown = s.bytes;
    // The CONT chunk starts 50 bytes after the file header; the ASSERT confirms the offset before
    // the byte is patched.
    const size_t cont = CRmChunkWriter::FILE_HEADER_SIZE + 50;
    ASSERT_EQ(unknown[cont], 'C');
    unknown[cont] = 'X';
    RmffPtr file = fn_pOpen(unknown);
    // An unknown chunk id stops header reading as inconsistent data.
    EXPECT_EQ(RmffReadHeaders(file.get()), RMFF_ERR_DATA);
    EXPECT_STREQ(RmffGetLastErrorText(), "Inconsistent data found in file");

    // A type-specific length of 4 GiB in a small file.
    CRmChunkWriter w;
    // A file header, a PROP chunk and a hand-written MDPR whose fields are all zero up to a
    // type-specific length of 0xFFFFFFFF, then a DATA header.
    w.fn_vFileHeader(3);
    w.fn_vProp(0, 0, 0, 1);
    w.fn_vId("MDPR");
    w.fn_vU32(0);
    w.fn_vU16(0);
    w.fn_vU16(0);
    for (int i = 0; i < 7; ++i)
        w.fn_vU32(0);
    w.fn_vU8(0);
    w.fn_vU8(0);
    w.fn_vU32(0xFFFFFFFF);
    w.fn_vDataHeader(0);
    RmffPtr huge = fn_pOpen(w.fn_rBytes());
    // The huge length is refused as inconsistent, and no track is added.
    EXPECT_EQ(RmffReadHeaders(huge.get()), RMFF_ERR_DATA);
    EXPECT_TRUE(huge->vTracks.empty());
}
