/*
 * Tests format and throttle the "player state" log lines that record what the player frame's
 * status line shows. A helper replays a timeline of media events and bridge status texts on a
 * CPlayerFrameModel, asks it for the status line at each moment, and passes that to a
 * CPlayerStateLog, whose callback collects printed lines. Each moment is noted twice, the second
 * 0.1 s later, so the tests prove a line is printed only when the status text changes, never on
 * repeated refreshes.
 */
#include "CPlayerStateLog.h"
#include "CPlayerFrameModel.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// One moment of a playback as the frame sees it: an optional media event, an
// optional new status text from the bridge, then the frame's refresh.
struct Moment {
    std::optional<MediaEvent> oEvent;
    std::optional<std::string> oBridgeText;
    // Playback time in seconds; it is both the log's timestamp and, times 1000, the clock used for
    // the status line.
    double fSeconds;
};

// Returns every line the log printed during the moments, in order; the model is changed in place
// by the events.
std::vector<std::string> fn_vLinesOf(CPlayerFrameModel& model, const std::vector<Moment>& moments) {
    std::vector<std::string> lines;
    CPlayerStateLog log([&lines](const std::string& line) { lines.push_back(line); });
    for (const Moment& m : moments) {
        if (m.oEvent)
            static_cast<void>(model.fn_eOnEvent(*m.oEvent));
        if (m.oBridgeText)
            model.fn_vSetStatusText(*m.oBridgeText);
        // Seconds become whole milliseconds by truncation, e.g. 4.9 s gives 4900 ms.
        const auto nowMs = static_cast<int64_t>(m.fSeconds * 1000);
        const std::string status = model.fn_sStatusLine(nowMs);
        const size_t before = lines.size();
        const EStateLine first = log.fn_eNote(status, m.fSeconds);
        // fn_eNote must report Printed exactly when the callback received a line, so the return
        // value and the output can never disagree.
        EXPECT_EQ(first == EStateLine::Printed, lines.size() == before + 1) << status;
        // The frame refreshes many times between changes; only the first prints.
        EXPECT_EQ(log.fn_eNote(status, m.fSeconds + 0.1), EStateLine::Unchanged) << status;
    }
    return lines;
}

// Unlike the frame test helper, the model is only opening: no MediaFileStarted has been fed, so
// each timeline starts the entry itself.
CPlayerFrameModel fn_cOpening(const std::string& path) {
    CPlayerFrameModel model;
    static_cast<void>(model.fn_eSetPath(path));
    EXPECT_EQ(model.fn_ePlanPlay(), EPlayAction::Open);
    model.fn_vOpenIssued();
    return model;
}

} // namespace

TEST(CPlayerStateLog, LineFormat) {
    struct Case {
        double fSeconds;
        std::string sState;
        std::string sLine;
    };
    // Seconds are right-aligned in eight columns with three decimals, e.g. 4.2104 prints as "
    // 4.210"; a wider value such as 12345.5 simply takes more room.
    const Case cases[] = {
        {0.0, "就绪", "[   0.000] player state 就绪"},
        {4.2104, "播放", "[   4.210] player state 播放"},
        {12345.5, "缓冲:45%...|", "[12345.500] player state 缓冲:45%...|"},
        {1.0, "", "[   1.000] player state "},
        // A text never breaks the one-line form.
        {1.0, "a\nb\rc", "[   1.000] player state a b c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fn_sPlayerStateLine(c.fSeconds, c.sState), c.sLine) << c.sState;
}

TEST(CPlayerStateLog, LongTextIsCutBeforeAWholeCharacter) {
    // 3-byte characters: 240 bytes hold 80 of them exactly; a leading byte shifts
    // the cut into the middle of the 80th, which is then left out whole.
    std::string chinese;
    for (int i = 0; i < 200; ++i)
        chinese += "缓";
    const std::string prefix = "[   0.000] player state ";
    // 200 three-byte characters are 600 bytes, cut to exactly 240 bytes.
    EXPECT_EQ(fn_sPlayerStateLine(0, chinese).size(), prefix.size() + 240);
    const std::string line = fn_sPlayerStateLine(0, "x" + chinese);
    // One leading byte plus 79 whole characters is 1 + 237 = 238 bytes, two short of the 240
    // limit.
    EXPECT_EQ(line.size(), prefix.size() + 1 + 79 * 3);
    EXPECT_EQ(line.substr(line.size() - 3), "缓");
}

TEST(CPlayerStateLog, ProgramPlaybackPrintsEachChangeOnce) {
    CPlayerFrameModel model = fn_cOpening("/data/vod/clip.rm");
    // While a bridge text is set it is what the log sees, so MediaFileStarted at 2.1 and the load
    // at 4.1, which shows the same text as the bridge, add no line; the pause at 6.0 also clears
    // the bridge text so the paused state shows.
    const std::vector<std::string> lines =
        fn_vLinesOf(model, {
                               {std::nullopt, std::nullopt, 0.5},
                               {std::nullopt, "获取媒体信息... |", 1.0},
                               {std::nullopt, "缓冲:12%.../", 2.0},
                               {MediaFileStarted{1}, std::nullopt, 2.1},
                               {std::nullopt, "缓冲:45%...-", 3.0},
                               // The bridge says "播放" as the library loads: one line, not two.
                               {std::nullopt, "播放", 4.0},
                               {MediaFileLoaded{}, std::nullopt, 4.1},
                               {MediaPositionChanged{800}, std::nullopt, 4.9},
                               {MediaPauseChanged{true}, "", 6.0},
                               {MediaPauseChanged{false}, std::nullopt, 7.0},
                               {MediaFileEnded{1, EMediaEndReason::Ended, 0}, std::nullopt, 9.0},
                           });
    const std::vector<std::string> expected = {
        "[   0.500] player state 打开文件...",  "[   1.000] player state 获取媒体信息... |",
        "[   2.000] player state 缓冲:12%.../", "[   3.000] player state 缓冲:45%...-",
        "[   4.000] player state 播放",         "[   6.000] player state 暂停",
        "[   7.000] player state 播放",         "[   9.000] player state 就绪",
    };
    EXPECT_EQ(lines, expected);
}

TEST(CPlayerStateLog, FailedOpenAndLiveWait) {
    struct Case {
        const char* sName;
        std::string sPath;
        std::vector<Moment> vMoments;
        std::vector<std::string> vStates;
    };
    // The refused address ends entry 3 with code -13, so the log shows the opening text and then
    // the error; the live channel repeats a bridge text at 1.0 without a line, and its wait starts
    // with no fill reported, hence 0%.
    const Case cases[] = {
        {"refused address",
         "http://127.0.0.1:9/live",
         {{std::nullopt, std::nullopt, 0.0},
          {MediaFileStarted{3}, std::nullopt, 0.2},
          {MediaFileEnded{3, EMediaEndReason::Failed, -13}, std::nullopt, 0.4}},
         {"打开文件...", "找不到文件"}},
        {"live channel filling",
         "http://127.0.0.1:5656",
         {{MediaFileStarted{1}, "获取媒体信息...(10%)", 0.0},
          {std::nullopt, "获取媒体信息...(10%)", 1.0},
          {std::nullopt, "获取媒体信息...(60%)", 2.0},
          {MediaCacheWaitChanged{true}, "", 3.0},
          {MediaCacheFillChanged{30}, std::nullopt, 3.5},
          {MediaFileLoaded{}, std::nullopt, 3.6},
          {MediaCacheWaitChanged{false}, std::nullopt, 4.0}},
         {"获取媒体信息...(10%)", "获取媒体信息...(60%)", "缓冲中... (0%)", "缓冲中... (30%)",
          "播放"}},
    };
    for (const Case& c : cases) {
        CPlayerFrameModel model = fn_cOpening(c.sPath);
        const std::vector<std::string> lines = fn_vLinesOf(model, c.vMoments);
        ASSERT_EQ(lines.size(), c.vStates.size()) << c.sName;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string tail = "player state " + c.vStates[i];
            // Only the tail of each line is compared, so the timestamps are not checked; std::min
            // keeps substr from running before the start of a line shorter than the expected tail.
            EXPECT_EQ(lines[i].substr(lines[i].size() - std::min(lines[i].size(), tail.size())),
                      tail)
                << c.sName << " line " << i;
        }
    }
}
