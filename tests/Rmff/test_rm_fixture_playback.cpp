// The fixture tool's output against real players: ffmpeg and mpv read the whole
// file and seek in it without a complaint, and the index it added is sound.
#include "ByteOrder.h"
#include "RmFixture.h"
#include "Rmff.h"
#include "TestCommand.h"
#include "TestFiles.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
constexpr int SECONDS = 24;

class RmFixturePlayback : public ::testing::Test {
protected:
    // Making the clip runs an external encoder, so it is made once for the whole suite and shared
    // by every test through the static members.
    static void SetUpTestSuite() {
        s_pDir = new CTestTempDir();
        s_sPath = s_pDir->fn_sFile("clip.rm");
        s_bMade = fn_bMakeRmFixture(s_sPath, SECONDS);
    }
    static void TearDownTestSuite() {
        // Deleting the folder object removes the clip along with it.
        delete s_pDir;
        s_pDir = nullptr;
    }
    // A failed build fails each test here, before any test reads a file that does not exist.
    void SetUp() override { ASSERT_TRUE(s_bMade) << "the fixture could not be made"; }

    static void fn_vRequireProgram(const char* name) {
        ASSERT_TRUE(fn_bProgramInstalled(name))
            << name << " is not installed; run bash scripts/deps";
    }

    static CTestTempDir* s_pDir;
    static std::string s_sPath;
    static bool s_bMade;
};
CTestTempDir* RmFixturePlayback::s_pDir = nullptr;
std::string RmFixturePlayback::s_sPath;
bool RmFixturePlayback::s_bMade = false;

uint32_t fn_nU32(const std::vector<uint8_t>& b, size_t at) {
    return fn_nReadU32BE(b.data() + at);
}
} // namespace

TEST_F(RmFixturePlayback, IndexPointsAtKeyframesEveryFiveSeconds) {
    const std::vector<uint8_t> bytes = fn_vReadFileBytes(s_sPath);
    RmffFile* file = RmffOpen(s_sPath.c_str());
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(RmffReadHeaders(file), RMFF_ERR_OK) << RmffGetLastErrorText();
    ASSERT_NE(file->cProp.nIndexOffset, 0u);
    // The DATA chunk's size field is 4 bytes after the chunk's start, and start plus size must
    // land exactly on the index.
    EXPECT_EQ(file->cData.nStart + fn_nU32(bytes, file->cData.nStart + 4), file->cProp.nIndexOffset)
        << "the DATA chunk ends where the index begins";
    ASSERT_EQ(file->vTracks.size(), 2u);
    for (const RmffTrack& track : file->vTracks) {
        // 24 seconds at one entry per five seconds gives at least 4 entries per track.
        ASSERT_GE(track.vIndex.size(), static_cast<size_t>(SECONDS / 5)) << track.sMimeType;
        EXPECT_EQ(track.vIndex.front().nTimestamp, 0u);
        for (size_t i = 0; i < track.vIndex.size(); ++i) {
            const RmffIndexEntry& e = track.vIndex[i];
            // The bytes read below at the entry's position, up to the twelfth, must lie before the
            // index.
            ASSERT_LT(e.nPosition + 12, file->cProp.nIndexOffset);
            // At the entry's position the test reads the stream number from bytes 4 and 5, the
            // timestamp from bytes 6 to 9, and the keyframe flag from byte 11.
            EXPECT_EQ(bytes[e.nPosition + 4] << 8 | bytes[e.nPosition + 5], track.nId);
            EXPECT_EQ(fn_nU32(bytes, e.nPosition + 6), e.nTimestamp);
            EXPECT_TRUE(bytes[e.nPosition + 11] & 2) << "not a keyframe at " << e.nPosition;
            if (i > 0) {
                // Consecutive entries must be at least 5000 ms apart.
                EXPECT_GE(e.nTimestamp, track.vIndex[i - 1].nTimestamp + 5000);
            }
        }
    }
    RmffClose(file);
}

TEST_F(RmFixturePlayback, FfmpegDecodesAndSeeksWithoutComplaint) {
    fn_vRequireProgram("ffmpeg");
    fn_vRequireProgram("ffprobe");
    // Decoding starts at the beginning, the middle and near the end of the clip; with -v warning,
    // any printed line means a warning or an error.
    for (const char* start : {"0", "12", "21"}) {
        TestCommandResult run = fn_cRunCommand(
            {"ffmpeg", "-nostdin", "-v", "warning", "-ss", start, "-i", s_sPath, "-f", "null", "-"},
            120);
        EXPECT_EQ(run.nStatus, 0) << start << ": " << run.sOutput;
        EXPECT_EQ(run.sOutput, "") << "from " << start << " s";
    }
    // Reads one video packet after seeking to 12 seconds and prints its time, which must then lie
    // between 11 and 12 seconds.
    TestCommandResult probe =
        fn_cRunCommand({"ffprobe", "-v", "warning", "-select_streams", "v", "-read_intervals",
                        "12%+#1", "-show_entries", "packet=pts_time", "-of", "csv=p=0", s_sPath},
                       60);
    ASSERT_EQ(probe.nStatus, 0) << probe.sOutput;
    double landed = std::strtod(probe.sOutput.c_str(), nullptr);
    EXPECT_GE(landed, 11.0) << probe.sOutput;
    EXPECT_LE(landed, 12.0) << probe.sOutput;
}

TEST_F(RmFixturePlayback, MpvPlaysFromASeekPosition) {
    fn_vRequireProgram("mpv");
    TestCommandResult run = fn_cRunCommand(
        {"mpv", "--no-config", "--vo=null", "--ao=null", "--start=12", "--frames=5",
         "--msg-level=all=warn,term-msg=info", "--term-playing-msg=POS=${=time-pos}", s_sPath},
        120);
    EXPECT_EQ(run.nStatus, 0) << run.sOutput;
    // The message levels leave only warnings and the position line, so the output must be that one
    // line: it starts with "POS=", and its only line feed is its last character.
    ASSERT_EQ(run.sOutput.rfind("POS=", 0), 0u) << "mpv printed more than the position:\n"
                                                << run.sOutput;
    // The number after the four characters of "POS=" must be within half a second of 12.
    EXPECT_NEAR(std::strtod(run.sOutput.c_str() + 4, nullptr), 12.0, 0.5) << run.sOutput;
    EXPECT_EQ(run.sOutput.find('\n'), run.sOutput.size() - 1) << run.sOutput;
}
