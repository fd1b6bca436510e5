/*
 * Tests drive CPlayerFrameModel through open, load, playback, stop and close as a media library
 * would, and check the action each call returns, the reaction to each event and the status text
 * left behind. The helpers build a model that is already opening (entry id given) or already
 * loaded with a duration, so each test starts from the state it needs. A script pairs each event
 * with the reaction and state text expected right after it, so a long sequence reads as a table.
 * The play plan must be taken before fn_vOpenIssued, and events only count once a matching
 * MediaFileStarted has arrived.
 */
#include "CPlayerFrameModel.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// A model with `path` opened and reported started as entry `entry`.
CPlayerFrameModel fn_cOpened(const std::string& path, int64_t entry = 1) {
    CPlayerFrameModel model;
    static_cast<void>(model.fn_eSetPath(path));
    EXPECT_EQ(model.fn_ePlanPlay(), EPlayAction::Open);
    model.fn_vOpenIssued();
    EXPECT_EQ(model.fn_eOnEvent(MediaFileStarted{entry}), EFrameReaction::None);
    return model;
}

// Builds on the opened model (entry 1) and reports it loaded; a durationMs of 0 leaves the model
// with no known length, which fn_ePlanPlay treats differently by source kind.
CPlayerFrameModel fn_cLoaded(const std::string& path, int64_t durationMs = 10000) {
    CPlayerFrameModel model = fn_cOpened(path);
    EXPECT_EQ(model.fn_eOnEvent(MediaFileLoaded{}), EFrameReaction::MediaOpened);
    static_cast<void>(model.fn_eOnEvent(MediaDurationChanged{durationMs}));
    return model;
}

// One row of a script: the event to feed, the reaction fn_eOnEvent must return and the exact state
// text expected afterwards.
struct ScriptStep {
    MediaEvent cEvent;
    EFrameReaction eReaction;
    const char* sText;
};

// Steps run in order on the same model, and the step index is streamed into each failure so a
// broken row can be found in a long script.
void fn_vRunScript(CPlayerFrameModel& model, const std::vector<ScriptStep>& script) {
    for (size_t i = 0; i < script.size(); ++i) {
        EXPECT_EQ(model.fn_eOnEvent(script[i].cEvent), script[i].eReaction) << "step " << i;
        EXPECT_EQ(model.fn_sStateText(), script[i].sText) << "step " << i;
    }
}

} // namespace

TEST(CPlayerFrameModel, GraphTextsFollowLoadAndPlayback) {
    CPlayerFrameModel model;
    EXPECT_EQ(model.fn_sStateText(), "就绪");
    static_cast<void>(model.fn_eSetPath("/v/a.rm"));
    ASSERT_EQ(model.fn_ePlanPlay(), EPlayAction::Open);
    model.fn_vOpenIssued();
    EXPECT_EQ(model.fn_sStateText(), "打开文件...");
    // A repeated video size of 320x240 reacts only the first time; cache fill alone changes
    // nothing until a cache wait starts, and a fill of 250 is shown as 100%. A seek started while
    // paused keeps the paused text.
    fn_vRunScript(model,
                  {
                      {MediaFileStarted{4}, EFrameReaction::None, "打开文件..."},
                      {MediaFileLoaded{}, EFrameReaction::MediaOpened, "播放"},
                      {MediaVideoSizeChanged{320, 240}, EFrameReaction::VideoSizeKnown, "播放"},
                      {MediaVideoSizeChanged{320, 240}, EFrameReaction::None, "播放"},
                      {MediaCacheFillChanged{42}, EFrameReaction::None, "播放"},
                      {MediaCacheWaitChanged{true}, EFrameReaction::None, "缓冲中... (42%)"},
                      {MediaCacheFillChanged{250}, EFrameReaction::None, "缓冲中... (100%)"},
                      {MediaCacheWaitChanged{false}, EFrameReaction::None, "播放"},
                      {MediaPauseChanged{true}, EFrameReaction::None, "暂停"},
                      {MediaSeekStarted{}, EFrameReaction::None, "暂停"},
                      {MediaPauseChanged{false}, EFrameReaction::None, "播放"},
                  });
    // A local file is rewound rather than unloaded by stop, and a later pause event does not
    // replace the stopped text.
    EXPECT_EQ(model.fn_eStop(), EStopAction::Rewind);
    EXPECT_EQ(model.fn_sStateText(), "停止");
    fn_vRunScript(model, {{MediaPauseChanged{true}, EFrameReaction::None, "停止"}});
    EXPECT_EQ(model.fn_eClose(), ECloseAction::Unload);
    EXPECT_EQ(model.fn_sStateText(), "关闭中...");
    // Only the end of the entry that was started (4) returns the model to the ready text, after
    // which a second close has nothing to unload.
    fn_vRunScript(model,
                  {{MediaFileEnded{4, EMediaEndReason::Stopped, 0}, EFrameReaction::None, "就绪"}});
    EXPECT_EQ(model.fn_eClose(), ECloseAction::None);
}

TEST(CPlayerFrameModel, StreamControlTexts) {
    // An http address selects the StreamControl engine; entry 9 is what the later MediaFileEnded
    // must name.
    CPlayerFrameModel model = fn_cOpened("http://127.0.0.1:5656", 9);
    EXPECT_EQ(model.fn_cEngine().eEngine, EPlayerEngine::StreamControl);
    EXPECT_EQ(model.fn_sStateText(), "打开文件...");
    // Here the cache wait starts before the file is loaded, so the buffering text shows the 7%
    // fill and survives MediaFileLoaded; a seek while playing shows its own text until playback
    // restarts.
    fn_vRunScript(model, {
                             {MediaCacheFillChanged{7}, EFrameReaction::None, "打开文件..."},
                             {MediaCacheWaitChanged{true}, EFrameReaction::None, "缓冲中... (7%)"},
                             {MediaFileLoaded{}, EFrameReaction::MediaOpened, "缓冲中... (7%)"},
                             {MediaCacheWaitChanged{false}, EFrameReaction::None, "播放"},
                             {MediaSeekStarted{}, EFrameReaction::None, "定位..."},
                             {MediaPlaybackRestarted{}, EFrameReaction::None, "播放"},
                             {MediaPauseChanged{true}, EFrameReaction::None, "暂停"},
                         });
    // A network stream is closed by a stop and opened again by the next play.
    EXPECT_EQ(model.fn_eStop(), EStopAction::Unload);
    EXPECT_EQ(model.fn_sStateText(), "停止");
    // A Stopped end after stop keeps the stopped text, unlike the ready text after close.
    fn_vRunScript(model,
                  {{MediaFileEnded{9, EMediaEndReason::Stopped, 0}, EFrameReaction::None, "停止"}});
    EXPECT_EQ(model.fn_ePlanPlay(), EPlayAction::Open);
}

TEST(CPlayerFrameModel, LocalAudioOnStreamControlRewindsOnStop) {
    // A local audio file also uses StreamControl, but the Local source decides the stop: it
    // rewinds, and the next play resumes instead of reopening.
    CPlayerFrameModel model = fn_cLoaded("/m/a.MP3");
    EXPECT_EQ(model.fn_cEngine().eEngine, EPlayerEngine::StreamControl);
    EXPECT_EQ(model.fn_cEngine().eSource, EMediaSource::Local);
    EXPECT_EQ(model.fn_eStop(), EStopAction::Rewind);
    EXPECT_EQ(model.fn_ePlanPlay(), EPlayAction::Resume);
}

TEST(CPlayerFrameModel, OpenFailuresLeaveTheErrorText) {
    struct Case {
        const char* sPath;
        int nError;
        const char* sText;
    };
    // The same code -13 gives one text for a missing path and another for "/", so the text depends
    // on the path as well as the code; -17 gives a third.
    const Case cases[] = {
        {"/no/such/file.rm", -13, "找不到文件"},
        {"/", -13, "不能打开文件"},
        {"/", -17, "未知文件类型"},
        {"http://127.0.0.1:9/x", -13, "找不到文件"},
    };
    for (const Case& c : cases) {
        // Entry 2 is started so that the failed MediaFileEnded names the current entry and is not
        // ignored as stale.
        CPlayerFrameModel model = fn_cOpened(c.sPath, 2);
        EXPECT_EQ(model.fn_eOnEvent(MediaFileEnded{2, EMediaEndReason::Failed, c.nError}),
                  EFrameReaction::OpenFailed);
        EXPECT_EQ(model.fn_eLoadState(), EMediaLoadState::Closed);
        EXPECT_EQ(model.fn_sStateText(), c.sText) << c.sPath;
        // The error also shows on the status line when no bridge text or temporary message is set.
        EXPECT_EQ(model.fn_sStatusLine(0), c.sText);
        // The error stays until the next open or close.
        EXPECT_EQ(model.fn_ePlanPlay(), EPlayAction::Open);
        model.fn_vOpenIssued();
        EXPECT_EQ(model.fn_sStateText(), "打开文件...");
    }
    // An open the player turns down before it starts is reported through fn_vOpenRefused and
    // leaves its own text.
    CPlayerFrameModel refused;
    static_cast<void>(refused.fn_eSetPath("/v/a.rm"));
    static_cast<void>(refused.fn_ePlanPlay());
    refused.fn_vOpenRefused();
    EXPECT_EQ(refused.fn_sStateText(), "无法打开，非法参数");
}

TEST(CPlayerFrameModel, EventsOfAnEarlierFileAreStale) {
    // The loaded file is entry 1; every event below that names entry 1, or that arrives before the
    // new entry 2 starts, must not touch the new load.
    CPlayerFrameModel model = fn_cLoaded("/v/a.rm");
    EXPECT_EQ(model.fn_eSetPath("/v/b.rm"), EPathChange::Changed);
    EXPECT_EQ(model.fn_eClose(), ECloseAction::Unload);
    ASSERT_EQ(model.fn_ePlanPlay(), EPlayAction::Open); // not refused while closing
    model.fn_vOpenIssued();
    // The old file's end and properties arrive before the new file starts.
    EXPECT_EQ(model.fn_eOnEvent(MediaPositionChanged{5000}), EFrameReaction::None);
    EXPECT_EQ(model.fn_eOnEvent(MediaFileEnded{1, EMediaEndReason::Failed, -17}),
              EFrameReaction::None);
    EXPECT_EQ(model.fn_eOnEvent(MediaFileLoaded{}), EFrameReaction::None);
    EXPECT_EQ(model.fn_eLoadState(), EMediaLoadState::Loading);
    EXPECT_EQ(model.fn_sStateText(), "打开文件...");
    EXPECT_EQ(model.fn_eOnEvent(MediaFileStarted{2}), EFrameReaction::None);
    EXPECT_EQ(model.fn_eOnEvent(MediaFileEnded{1, EMediaEndReason::Stopped, 0}),
              EFrameReaction::None);
    // Only after entry 2 starts does a load count, and it carries the content kind; the stale
    // position of 5000 has not survived, so the position reads 0.
    EXPECT_EQ(model.fn_eOnEvent(MediaFileLoaded{EMediaContent::AudioOnly}),
              EFrameReaction::MediaOpened);
    EXPECT_EQ(model.fn_eContent(), EMediaContent::AudioOnly);
    EXPECT_EQ(model.fn_nPositionMs(), 0);
}

TEST(CPlayerFrameModel, PlayRefusals) {
    CPlayerFrameModel empty;
    EXPECT_EQ(empty.fn_ePlanPlay(), EPlayAction::Refuse);

    CPlayerFrameModel loading = fn_cOpened("/v/a.rm");
    EXPECT_EQ(loading.fn_ePlanPlay(), EPlayAction::Refuse);

    // A loaded file with duration 0 cannot play, while an image or an http stream with the same
    // zero duration can.
    CPlayerFrameModel noDuration = fn_cLoaded("/v/a.rm", 0);
    EXPECT_EQ(noDuration.fn_ePlanPlay(), EPlayAction::Refuse);
    CPlayerFrameModel image = fn_cLoaded("/p/photo.JPG", 0);
    EXPECT_EQ(image.fn_ePlanPlay(), EPlayAction::Resume);
    CPlayerFrameModel stream = fn_cLoaded("http://host/live", 0);
    EXPECT_EQ(stream.fn_ePlanPlay(), EPlayAction::Resume);
    CPlayerFrameModel loaded = fn_cLoaded("/v/a.rm", 5000);
    EXPECT_EQ(loaded.fn_ePlanPlay(), EPlayAction::Resume);

    // A stream still opening is told to play, not opened twice.
    CPlayerFrameModel opening = fn_cOpened("mms://host/live");
    EXPECT_EQ(opening.fn_ePlanPlay(), EPlayAction::Resume);
}

TEST(CPlayerFrameModel, PathChangeIsExact) {
    CPlayerFrameModel model;
    // Paths compare byte for byte, so a change of letter case alone is a new path.
    EXPECT_EQ(model.fn_eSetPath("/v/A.rm"), EPathChange::Changed);
    EXPECT_EQ(model.fn_eSetPath("/v/A.rm"), EPathChange::Unchanged);
    // Different files on Linux.
    EXPECT_EQ(model.fn_eSetPath("/v/a.rm"), EPathChange::Changed);
}

TEST(CPlayerFrameModel, SeekBarHoldsTheTargetUntilTheSeekEnds) {
    CPlayerFrameModel closed;
    // With nothing loaded a seek is ignored and the position stays 0.
    EXPECT_EQ(closed.fn_eSeek(1000), ESeekAction::Ignore);
    EXPECT_EQ(closed.fn_nPositionMs(), 0);

    CPlayerFrameModel model = fn_cLoaded("/v/a.rm", 60000);
    static_cast<void>(model.fn_eOnEvent(MediaPositionChanged{1500}));
    EXPECT_EQ(model.fn_nPositionMs(), 1500);
    // The seek target is shown at once as the position, before the library confirms it.
    EXPECT_EQ(model.fn_eSeek(30000), ESeekAction::Seek);
    EXPECT_EQ(model.fn_nPositionMs(), 30000);
    static_cast<void>(model.fn_eOnEvent(MediaSeekStarted{}));
    // Between seek start and playback restart, reported positions such as 1600 are dropped so the
    // bar does not jump back.
    static_cast<void>(model.fn_eOnEvent(MediaPositionChanged{1600}));
    EXPECT_EQ(model.fn_nPositionMs(), 30000);
    // With a 60000 ms duration both times use the minutes:seconds form: 30000 ms is 00:30, 60000
    // ms is 01:00.
    EXPECT_EQ(model.fn_sTimeText(), "00:30 / 01:00");
    static_cast<void>(model.fn_eOnEvent(MediaPlaybackRestarted{}));
    static_cast<void>(model.fn_eOnEvent(MediaPositionChanged{30040}));
    EXPECT_EQ(model.fn_nPositionMs(), 30040);
    EXPECT_EQ(model.fn_cPositionAndDuration().nDurationMs, 60000);

    // Targets are clamped to the range 0..duration: -5 gives 0 and 99999999 gives 60000.
    EXPECT_EQ(model.fn_eSeek(-5), ESeekAction::Seek);
    EXPECT_EQ(model.fn_nPositionMs(), 0);
    EXPECT_EQ(model.fn_eSeek(99999999), ESeekAction::Seek);
    EXPECT_EQ(model.fn_nPositionMs(), 60000);

    // Stop rewinds the position to 0; close also clears the duration.
    EXPECT_EQ(model.fn_eStop(), EStopAction::Rewind);
    EXPECT_EQ(model.fn_nPositionMs(), 0);
    EXPECT_EQ(model.fn_eClose(), ECloseAction::Unload);
    EXPECT_EQ(model.fn_cPositionAndDuration().nDurationMs, 0);
}

TEST(CPlayerFrameModel, TimeTextsByEngine) {
    CPlayerFrameModel live = fn_cLoaded("http://127.0.0.1:5656", 0);
    // A live stream with no duration shows only its position, and nothing before one is reported.
    EXPECT_EQ(live.fn_sTimeText(), "");
    static_cast<void>(live.fn_eOnEvent(MediaPositionChanged{3725000}));
    // 3725000 ms is 3725 s, which is 1 h 2 min 5 s, so the hours form is used.
    EXPECT_EQ(live.fn_sTimeText(), "01:02:05");

    CPlayerFrameModel file = fn_cLoaded("/v/a.rm", 7200000);
    static_cast<void>(file.fn_eOnEvent(MediaPositionChanged{61000}));
    // A 7200000 ms (two hour) duration puts both sides in hours form: 61000 ms becomes 00:01:01.
    EXPECT_EQ(file.fn_sTimeText(), "00:01:01 / 02:00:00");
    CPlayerFrameModel opening = fn_cOpened("/v/a.rm");
    EXPECT_EQ(opening.fn_sTimeText(), "");
}

TEST(CPlayerFrameModel, MediaEndRaisesTheFlagOnce) {
    CPlayerFrameModel model = fn_cLoaded("/v/a.rm");
    EXPECT_FALSE(model.fn_bTakeMediaEnded());
    EXPECT_EQ(model.fn_eOnEvent(MediaEndReachedChanged{false}), EFrameReaction::None);
    // Only the change to true reacts; a repeated true is ignored, and the flag is taken once, then
    // reads false.
    EXPECT_EQ(model.fn_eOnEvent(MediaEndReachedChanged{true}), EFrameReaction::MediaEnded);
    EXPECT_EQ(model.fn_eOnEvent(MediaEndReachedChanged{true}), EFrameReaction::None);
    EXPECT_TRUE(model.fn_bTakeMediaEnded());
    EXPECT_FALSE(model.fn_bTakeMediaEnded());
    // A stopped medium parked at its end is not ended again.
    EXPECT_EQ(model.fn_eStop(), EStopAction::Rewind);
    EXPECT_EQ(model.fn_eOnEvent(MediaEndReachedChanged{true}), EFrameReaction::None);

    // A stream that ends for good is closed and counts as ended.
    CPlayerFrameModel stream = fn_cLoaded("http://host/x", 0);
    // For a stream, a MediaFileEnded with reason Ended both closes the model and raises the end
    // flag.
    EXPECT_EQ(stream.fn_eOnEvent(MediaFileEnded{1, EMediaEndReason::Ended, 0}),
              EFrameReaction::MediaEnded);
    EXPECT_TRUE(stream.fn_bTakeMediaEnded());
    EXPECT_EQ(stream.fn_eLoadState(), EMediaLoadState::Closed);
}

TEST(CPlayerFrameModel, StatusLineLayers) {
    CPlayerFrameModel model = fn_cLoaded("/v/a.rm");
    EXPECT_EQ(model.fn_sStatusLine(0), "播放");
    // A bridge text set on the model hides the state text on the status line.
    model.fn_vSetStatusText("缓冲:40%...-");
    EXPECT_EQ(model.fn_sStatusLine(0), "缓冲:40%...-");
    // A temporary message starting at 1000 ms for 2000 ms covers 1000 through 2999 and gives way
    // at 3000.
    model.fn_vShowTemporaryMessage("音量 50%", 1000, 2000);
    EXPECT_EQ(model.fn_sStatusLine(1000), "音量 50%");
    EXPECT_EQ(model.fn_sStatusLine(2999), "音量 50%");
    EXPECT_EQ(model.fn_sStatusLine(3000), "缓冲:40%...-");
    // An empty bridge text falls back to the model's own state text.
    model.fn_vSetStatusText("");
    EXPECT_EQ(model.fn_sStatusLine(3000), "播放");
    model.fn_vSetStatusText("x");
    // Closing puts its text above a bridge text that is still set.
    EXPECT_EQ(model.fn_eClose(), ECloseAction::Unload);
    EXPECT_EQ(model.fn_sStatusLine(4000), "关闭中...");
}

TEST(CPlayerFrameModel, PlayingOnlyWhileLoadedAndRunning) {
    // A model is playing only while loaded and not paused or stopped; fn_vPauseIssued and
    // fn_vResumeIssued change this without waiting for an event.
    CPlayerFrameModel model = fn_cOpened("/v/a.rm");
    EXPECT_FALSE(model.fn_bPlaying());
    static_cast<void>(model.fn_eOnEvent(MediaFileLoaded{}));
    EXPECT_TRUE(model.fn_bPlaying());
    model.fn_vPauseIssued();
    EXPECT_FALSE(model.fn_bPlaying());
    model.fn_vResumeIssued();
    EXPECT_TRUE(model.fn_bPlaying());
    static_cast<void>(model.fn_eStop());
    EXPECT_FALSE(model.fn_bPlaying());
}
