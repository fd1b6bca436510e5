// The playback window over a real RealMedia file (made by ffmpeg and indexed by the
// fixture tool) that sits behind another file in its task, so that it starts off
// the VOD grid.
#include "StoreTestSupport.h"

#include "RmChunkWriter.h"
#include "RmFixture.h"
#include "Rmff.h"

#include <algorithm>

namespace {
// Each torrent piece holds four 8192-byte VOD pieces, the unit every piece number in these tests
// counts in.
constexpr int32_t PIECE_LENGTH = 32768; // 4 VOD pieces
// 20000 is not a multiple of 8192, so the clip begins partway through VOD piece 2.
constexpr int32_t NOTES = 20000;        // the file before the clip

// Builds one clip per suite and, for each test, opens a task in which the clip follows NOTES
// filler bytes.
class BufferStatus : public StoreTest {
protected:
    // Runs once per suite and keeps the clip's bytes, its index offset and the video track's
    // index. If the clip cannot be made, s_vClip stays empty and every SetUp fails on it.
    static void SetUpTestSuite() {
        s_pDir = new CTestTempDir();
        const std::string path = s_pDir->fn_sFile("clip.rm");
        if (!fn_bMakeRmFixture(path, 24))
            return;
        s_vClip = fn_vReadFileBytes(path);
        RmffFile* file = RmffOpen(path.c_str());
        if (file && RmffReadHeaders(file) == RMFF_ERR_OK) {
            s_nIndexOffset = file->cProp.nIndexOffset;
            for (const RmffTrack& track : file->vTracks)
                if (track.nType == RMFF_TRACK_TYPE_VIDEO)
                    s_vVideoIndex = track.vIndex;
        }
        RmffClose(file);
    }
    static void TearDownTestSuite() {
        delete s_pDir;
        s_pDir = nullptr;
    }

    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_FALSE(s_vClip.empty()) << "the RealMedia fixture could not be made";
        ASSERT_GE(s_vVideoIndex.size(), 4u);
        fn_vOpen(s_vClip);
    }

    void fn_vOpen(const std::vector<uint8_t>& clip) {
        // The task's bytes are the two files laid end to end: NOTES filler bytes of 'n', then the
        // clip.
        std::vector<uint8_t> data(NOTES + clip.size(), 'n');
        std::copy(clip.begin(), clip.end(), data.begin() + NOTES);
        m_cTask = fn_cMakeTaskOver(
            1, PIECE_LENGTH, {{"notes.txt", NOTES}, {"clip.rm", static_cast<int32_t>(clip.size())}},
            std::move(data));
        ASSERT_TRUE(m_pStore->fn_bOpenTask(m_cTask.info));
        std::vector<PlayableFileRecord> files;
        ASSERT_TRUE(m_pStore->fn_bGetPlayableFiles(files, m_cTask.info.nTaskKey));
        // Only the clip is playable, so there is exactly one record, kept for the buffer-status
        // calls.
        ASSERT_EQ(files.size(), 1u);
        m_cRecord = files[0];
        // 20000 / 8192 = 2 is the VOD piece holding the clip's first byte; m_nEnd rounds the whole
        // task size up to 8192-byte pieces.
        m_nFirst = NOTES / 8192;
        m_nEnd = static_cast<uint32_t>((m_cTask.data.size() + 8191) / 8192);
    }

    bool fn_bStatus(int32_t positionMs, int32_t& nearPercent, int32_t& farPercent) {
        return m_pStore->fn_bBufferStatus(m_cRecord, positionMs, nearPercent, farPercent);
    }
    PlaybackWindow fn_cWindow() {
        PlaybackWindow window;
        EXPECT_TRUE(m_pStore->fn_bGetWindow(m_cTask.info.nTaskKey, window));
        return window;
    }
    // The VOD piece holding the clip's index offset, shifted by NOTES into task offsets.
    uint32_t fn_nTailStart() const { return (s_nIndexOffset + NOTES) / 8192; }

    // Replaces the task by one whose clip is built here: a video stream of 4000-byte
    // packets every 500 ms for 60 s, indexed every 2 s from firstIndexMs on.
    void fn_vOpenSynthetic(uint32_t firstIndexMs) {
        CRmChunkWriter w;
        w.fn_vFileHeader(4);
        // Keeps where the properties chunk starts, so its index-offset field can be patched once
        // all packets are written.
        const size_t prop = w.fn_nSize();
        w.fn_vProp(64000, 0, 0, 1);
        w.fn_vMdpr(
            {0, 64000, "v", "video/x-pn-realvideo", CRmChunkWriter::fn_vVideoTypeSpecific()});
        w.fn_vDataHeader(120);
        std::vector<RmIndexPoint> index;
        m_vPacketAt.clear();
        // Each packet's clip offset is recorded, and every fourth packet (2 s) gets an index point
        // once its time reaches firstIndexMs; with 4000, the first point is packet 8.
        for (uint32_t i = 0; i < 120; ++i) {
            m_vPacketAt.push_back(w.fn_nSize());
            if (i * 500 >= firstIndexMs && i % 4 == 0)
                index.push_back({i * 500, static_cast<uint32_t>(w.fn_nSize()), i});
            w.fn_vPacket(0, i * 500, 2, 4000);
        }
        // The index chunk is written right after the last packet, so the patched offset is the
        // size at this moment.
        w.fn_vPatchU32(prop + CRmChunkWriter::PROP_INDEX_OFFSET_AT,
                       static_cast<uint32_t>(w.fn_nSize()));
        w.fn_vIndx(0, index, 0);
        // The current task is removed before fn_vOpen builds a new one with the same key.
        m_pStore->fn_vDeleteTask(m_cTask.info, true);
        fn_vOpen(w.fn_rBytes());
    }
    // The VOD piece that holds the synthetic clip's packet of that time.
    uint32_t fn_nPieceAt(uint32_t ms) const {
        // Packet i is at i * 500 ms, so 12000 ms is packet 24; at() throws for times past the 120
        // packets.
        return static_cast<uint32_t>((NOTES + m_vPacketAt.at(ms / 500)) / 8192);
    }

    static CTestTempDir* s_pDir;
    static std::vector<uint8_t> s_vClip;
    static uint32_t s_nIndexOffset;
    static std::vector<RmffIndexEntry> s_vVideoIndex;

    TestTask m_cTask;
    PlayableFileRecord m_cRecord;
    uint32_t m_nFirst = 0; // the clip's first VOD piece
    uint32_t m_nEnd = 0;   // one past its last
    // Clip offsets of the synthetic packets, filled only by fn_vOpenSynthetic.
    std::vector<size_t> m_vPacketAt;
};
CTestTempDir* BufferStatus::s_pDir = nullptr;
std::vector<uint8_t> BufferStatus::s_vClip;
uint32_t BufferStatus::s_nIndexOffset = 0;
std::vector<RmffIndexEntry> BufferStatus::s_vVideoIndex;
} // namespace

TEST_F(BufferStatus, FalseUntilTheFilesFirstTorrentPieceIsPresent) {
    int32_t nearPercent = -1, farPercent = -1;
    EXPECT_FALSE(fn_bStatus(0, nearPercent, farPercent));
    EXPECT_EQ(nearPercent, 0);
    EXPECT_EQ(farPercent, 0);
    // Before anything is written, both the play piece and the first missing piece sit at the
    // clip's first VOD piece, not at piece 0.
    EXPECT_EQ(fn_cWindow().nPlayPiece, static_cast<int32_t>(m_nFirst));
    EXPECT_EQ(fn_cWindow().nFirstMissing, static_cast<int32_t>(m_nFirst));

    fn_vWriteVodPieces(m_cTask, 0, m_nFirst);
    // VOD pieces 0 to 3 form the first torrent piece; leaving out m_nFirst + 1 keeps it incomplete
    // even though every other piece is written.
    fn_vWriteVodPieces(m_cTask, m_nFirst + 2, m_nEnd - 1);
    EXPECT_FALSE(fn_bStatus(0, nearPercent, farPercent));
    EXPECT_EQ(nearPercent, 0);
    EXPECT_EQ(farPercent, 0);
    EXPECT_EQ(fn_cWindow().nFirstMissing, static_cast<int32_t>(m_nFirst + 1));
    EXPECT_EQ(fn_cWindow().nEndPiece, static_cast<int32_t>(m_nEnd));

    // With that piece in place the whole task is present, so both windows read 100.
    fn_vWriteVodPieces(m_cTask, m_nFirst + 1, m_nFirst + 1);
    EXPECT_TRUE(fn_bStatus(0, nearPercent, farPercent));
    EXPECT_EQ(nearPercent, 100);
    EXPECT_EQ(farPercent, 100);
}

TEST_F(BufferStatus, FalseWhileTheIndexRegionIsMissing) {
    int32_t nearPercent = -1, farPercent = -1;
    // With only the last VOD piece missing, status stays false.
    fn_vWriteVodPieces(m_cTask, 0, m_nEnd - 2);
    EXPECT_FALSE(fn_bStatus(0, nearPercent, farPercent));
    EXPECT_EQ(nearPercent, 0);
    EXPECT_EQ(farPercent, 0);
    EXPECT_EQ(fn_cWindow().nTailStart, static_cast<int32_t>(fn_nTailStart()));

    fn_vWriteVodPieces(m_cTask, m_nEnd - 1, m_nEnd - 1);
    EXPECT_TRUE(fn_bStatus(0, nearPercent, farPercent));
    EXPECT_EQ(nearPercent, 100);
    EXPECT_EQ(farPercent, 100);
}

TEST_F(BufferStatus, NearFillsBeforeFarAsPiecesArriveInOrder) {
    // head is m_nFirst + 4; the four VOD pieces from the clip's start, plus the tail, already make
    // status true.
    const uint32_t head = m_nFirst + PIECE_LENGTH / 8192;
    fn_vWriteVodPieces(m_cTask, m_nFirst, head - 1);
    fn_vWriteVodPieces(m_cTask, fn_nTailStart(), m_nEnd - 1);
    int32_t lastNear = -1, lastFar = -1;
    uint32_t nearFullAt = 0, farFullAt = 0;
    // Each step checks before writing piece k, so k is the first missing piece. The percents must
    // never fall, and near must never be below far.
    for (uint32_t k = head; k <= fn_nTailStart(); ++k) {
        int32_t nearPercent = -1, farPercent = -1;
        ASSERT_TRUE(fn_bStatus(0, nearPercent, farPercent)) << k;
        EXPECT_GE(nearPercent, lastNear) << k;
        EXPECT_GE(farPercent, lastFar) << k;
        EXPECT_GE(nearPercent, farPercent) << k << ": the near window lies inside the far one";
        if (nearPercent == 100 && !nearFullAt)
            nearFullAt = k;
        if (farPercent == 100 && !farFullAt)
            farFullAt = k;
        lastNear = nearPercent;
        lastFar = farPercent;
        if (k < fn_nTailStart())
            fn_vWriteVodPieces(m_cTask, k, k);
    }
    // Near must become full only after some added piece, and far strictly later.
    EXPECT_GT(nearFullAt, head);
    EXPECT_GT(farFullAt, nearFullAt);
    EXPECT_EQ(lastFar, 100);
}

TEST_F(BufferStatus, PlayPieceIsTheIndexPointAtOrBeforeThePosition) {
    fn_vWriteVodPieces(m_cTask, 0, m_nEnd - 1);
    int32_t nearPercent = -1, farPercent = -1;
    for (int32_t position : {2000, 6000, 12000}) {
        ASSERT_TRUE(fn_bStatus(position, nearPercent, farPercent)) << position;
        // The last index point at or before the position; the first one is the clip's start.
        uint32_t expected = m_nFirst;
        // Starting at j = 1 skips the first index entry, which maps to m_nFirst; later entries map
        // through NOTES plus their clip position.
        for (size_t j = 1; j < s_vVideoIndex.size(); ++j)
            if (s_vVideoIndex[j].nTimestamp <= static_cast<uint32_t>(position))
                expected = (NOTES + s_vVideoIndex[j].nPosition) / 8192;
        EXPECT_EQ(fn_cWindow().nPlayPiece, static_cast<int32_t>(expected)) << position;
        EXPECT_EQ(nearPercent, 100);
        EXPECT_EQ(farPercent, 100);
    }
    // At least one tested position lies past an index point beyond the clip's start.
    EXPECT_GT(fn_cWindow().nPlayPiece, static_cast<int32_t>(m_nFirst));
}

TEST_F(BufferStatus, PositionBeforeTheFirstIndexEntryPlaysFromTheFileStart) {
    fn_vOpenSynthetic(4000); // index points from 4 s on
    fn_vWriteVodPieces(m_cTask, 0, m_nEnd - 1);
    int32_t nearPercent = -1, farPercent = -1;
    // 1000 ms is before the first index point at 4000, so play starts at the clip's first piece.
    // 11000 falls back to the point at 10000, packet 20.
    ASSERT_TRUE(fn_bStatus(1000, nearPercent, farPercent));
    EXPECT_EQ(fn_cWindow().nPlayPiece, static_cast<int32_t>(m_nFirst));
    ASSERT_TRUE(fn_bStatus(11000, nearPercent, farPercent));
    EXPECT_EQ(fn_cWindow().nPlayPiece, static_cast<int32_t>(fn_nPieceAt(10000)));
}

TEST_F(BufferStatus, NearWindowReachesAboutTenSecondsAheadAndFarTwenty) {
    // Index points every 2 s: from position 0 the near window ends at the point after
    // the last one within 10 s (12 s), the far window at the one after 20 s (22 s).
    fn_vOpenSynthetic(0);
    const uint32_t nearEnd = fn_nPieceAt(12000);
    const uint32_t farEnd = fn_nPieceAt(22000);
    // With only a window's last piece missing, its percent is the pieces before it over the
    // window's piece count, truncated; 9 of 10 would give 90.
    const int32_t nearShort =
        static_cast<int32_t>((nearEnd - m_nFirst) * 100 / (nearEnd - m_nFirst + 1));
    const int32_t farShort =
        static_cast<int32_t>((farEnd - m_nFirst) * 100 / (farEnd - m_nFirst + 1));
    struct Case {
        uint32_t missing;
        int32_t nearPercent, farPercent;
    };
    // Any one missing piece inside a window leaves it one piece short. Missing nearEnd cuts both
    // windows; nearEnd + 1 and farEnd cut only the far one; farEnd + 1 is outside both.
    const Case cases[] = {
        {nearEnd, nearShort, farShort},
        {nearEnd + 1, 100, farShort},
        {farEnd, 100, farShort},
        {farEnd + 1, 100, 100},
    };
    for (const Case& c : cases) {
        // The task is rebuilt for each case, so pieces written for an earlier case do not carry
        // over.
        fn_vOpenSynthetic(0);
        fn_vWriteVodPieces(m_cTask, 0, c.missing - 1);
        fn_vWriteVodPieces(m_cTask, c.missing + 1, m_nEnd - 1);
        int32_t nearPercent = -1, farPercent = -1;
        ASSERT_TRUE(fn_bStatus(0, nearPercent, farPercent)) << c.missing;
        EXPECT_EQ(nearPercent, c.nearPercent) << "missing " << c.missing;
        EXPECT_EQ(farPercent, c.farPercent) << "missing " << c.missing;
        EXPECT_EQ(fn_cWindow().nPlayPiece, static_cast<int32_t>(m_nFirst));
    }
}
