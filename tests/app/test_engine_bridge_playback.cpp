// Playback control of the engine bridge on fake engines: play modes, buffering
// holds, usage records, texts and the frame's controls by mode.
#include "BridgeFixture.h"
#include "InfoHash.h"

using Strings = std::vector<std::string>;

// Each test begins with engines started and the client_start record already taken, so
// fn_vNewRecords reports only what that test wrote.
class BridgePlayback : public BridgeFixture {
protected:
    void SetUp() override {
        fn_vStart();
        (void)fn_vNewRecords(); // client_start
    }
    // One tick with the store's near and far windows at these values.
    void fn_vTick(int32_t nearPercent, int32_t farPercent, uint32_t counter = 1) {
        // The fake store reports these two window percentages on the next tick. The counter
        // defaults to 1, which tests below treat as a tick that is not a fifth.
        m_pEngines->nNear = nearPercent;
        m_pEngines->nFar = farPercent;
        m_pBridge->OnTick(counter);
    }
};

TEST_F(BridgePlayback, PlayTaskOpensTheFirstPlayableFileAndWaits) {
    const size_t task = fn_nAddTask("11");
    m_cFrame.vCalls.clear();
    m_pBridge->PlayTask(task);
    EXPECT_EQ(m_pBridge->fn_eMode(), PlayMode::VideoOnDemand);
    EXPECT_EQ(m_pBridge->fn_nCurrentTask(), task);
    EXPECT_TRUE(m_pBridge->fn_bWaiting());
    // The expected file path is built from the task key plus the name of the task's first playable
    // file, "a.rmvb".
    const std::string path =
        "/media/task" + std::to_string(m_pBridge->fn_rTask(task).cInfo.nTaskKey) + "/a.rmvb";
    EXPECT_EQ(m_cFrame.vCalls, (Strings{"close", "path " + path}));
    EXPECT_EQ(m_cPanel.sCaption, "a.rmvb");
    ASSERT_FALSE(m_cPanel.vPages.empty());
    EXPECT_EQ(m_cPanel.vPages.back(), PanelPage::Player);
    ASSERT_EQ(fn_vNewRecords(), Strings{"vod_want_to_play"});
    const std::string& record = m_pEngines->vRecords.back();
    // The first request asks for file id 0 at position 0 and names the task by its hash.
    EXPECT_NE(record.find("<hash>" + fn_sFakeHash("11") +
                          "</hash>\n<id>0</id>\n"
                          "<position>0</position>"),
              std::string::npos)
        << record;

    // The same task again: nothing at all.
    m_pBridge->PlayTask(task);
    // Calling PlayTask again for the task already playing adds no frame call and no record.
    EXPECT_EQ(m_cFrame.vCalls.size(), 2u);
    EXPECT_TRUE(fn_vNewRecords().empty());
}

TEST_F(BridgePlayback, PlayTaskRestartsAStoppedTask) {
    const size_t task = fn_nAddTask("12");
    // Stopping the download first makes PlayTask restart it from its torrent file before playing.
    m_pBridge->StopDownload(task);
    ASSERT_EQ(m_pBridge->fn_rTask(task).eState, TaskState::DownloadStopped);
    m_pBridge->PlayTask(task);
    EXPECT_EQ(m_pBridge->fn_rTask(task).eState, TaskState::Downloading);
    EXPECT_EQ(m_pEngines->vCalls.back(), "start task from file 12");
}

TEST_F(BridgePlayback, RecordsFollowWantBufferPlayOrder) {
    m_pBridge->PlayTask(fn_nAddTask("13"));
    // At 40/10 playback is still waiting, and waiting writes no record yet.
    fn_vTick(40, 10);   // still missing: waiting, no record
    fn_vTick(100, 100); // complete: play
    m_cFrame.nPositionMs = 15000;
    // Near falling to 80 during play writes vod_buffer and holds playback.
    fn_vTick(80, 90); // the near window broke: buffer
    // A second short tick writes no further vod_buffer. Far at 95 does not resume playback; the
    // 100/100 tick does.
    fn_vTick(80, 95);
    fn_vTick(100, 100);
    EXPECT_EQ(fn_vNewRecords(),
              (Strings{"vod_want_to_play", "vod_play", "vod_buffer", "vod_play"}));
    // Playback resumed where it was held.
    EXPECT_EQ(m_cFrame.vCalls.back(), "play");
    EXPECT_EQ(m_cFrame.vCalls[m_cFrame.vCalls.size() - 2], "seek 15000");
    EXPECT_FALSE(m_pBridge->fn_bWaiting());
    // The engines are asked for data at the held position, 15000 ms.
    EXPECT_EQ(m_pEngines->vAskedPositions.back(), 15000);
}

TEST_F(BridgePlayback, SeekPausesAndResumesOnlyWithTheFarWindowComplete) {
    m_pBridge->PlayTask(fn_nAddTask("14"));
    fn_vTick(100, 100);
    m_cFrame.vCalls.clear();
    m_cFrame.nPositionMs = 42000; // the seek bar already shows the target
    m_pBridge->SeekPlayback(42000);
    EXPECT_EQ(m_cFrame.vCalls, Strings{"pause"});
    EXPECT_TRUE(m_pBridge->fn_bWaiting());
    // The seek record writes the target as 42 whole seconds against 600.
    EXPECT_NE(m_pEngines->vRecords.back().find("<position>42/600</position>"), std::string::npos);

    struct Step {
        int32_t nNear, nFar;
        bool bPlays;
    };
    // Playback resumes only when both windows are full: 100/99 stays paused, 50/0 stays paused,
    // and 100/100 plays.
    for (const Step& step : {Step{100, 99, false}, Step{50, 0, false}, Step{100, 100, true}}) {
        m_cFrame.vCalls.clear();
        fn_vTick(step.nNear, step.nFar);
        const bool played = !m_cFrame.vCalls.empty() && m_cFrame.vCalls.back() == "play";
        EXPECT_EQ(played, step.bPlays) << step.nNear << "/" << step.nFar;
    }
    // After the loop, vCalls holds only the last step's calls: the seek to the target, then play.
    EXPECT_EQ(m_cFrame.vCalls, (Strings{"seek 42000", "play"}));
    EXPECT_EQ(fn_vNewRecords(), (Strings{"vod_want_to_play", "vod_play", "vod_seek", "vod_play"}));
}

TEST_F(BridgePlayback, SpinnerAdvancesWithEveryText) {
    m_pBridge->PlayTask(fn_nAddTask("15"));
    // The last character cycles through four characters, so the fifth text starts again at '-'.
    // The 30 shown is the far window value of each tick.
    const Strings expected{"缓冲:30%...-", "缓冲:30%...\\", "缓冲:30%...|", "缓冲:30%.../",
                           "缓冲:30%...-"};
    for (const std::string& text : expected) {
        fn_vTick(0, 30);
        EXPECT_EQ(m_pBridge->fn_sStateText(), text);
    }
    // An unreadable index shows the other text, with the next character.
    m_pEngines->bReadable = false;
    fn_vTick(0, 30);
    EXPECT_EQ(m_pBridge->fn_sStateText(), "获取媒体信息... \\");
    // The status is the state text followed by two spaces and the speed text, which is still empty
    // here.
    EXPECT_EQ(m_cFrame.sStatus, "获取媒体信息... \\  ");
}

TEST_F(BridgePlayback, SpeedTextEveryFifthTick) {
    const size_t task = fn_nAddTask("16");
    m_pBridge->PlayTask(task);
    BTVODTaskStats stats;
    stats.fDownRate = 1500.0f;
    stats.fProgress = 20.0f;
    m_pEngines->mStats[m_pBridge->fn_rTask(task).cInfo.nTaskKey] = stats;
    // Counter 4 is not a multiple of five, so no speed text appears. Counter 5 is, and 1500 bytes
    // per second shows as 1.50 KB/s, which means 1500 / 1000 at two decimals.
    fn_vTick(0, 10, 4);
    EXPECT_EQ(m_pBridge->fn_sSpeedText(), "");
    fn_vTick(0, 10, 5);
    EXPECT_EQ(m_pBridge->fn_sSpeedText(), "下载速度1.50KB/s");
    EXPECT_EQ(m_cFrame.sStatus, m_pBridge->fn_sStateText() + "  下载速度1.50KB/s");
    // The engine statistics are copied into the task on that fifth tick.
    EXPECT_FLOAT_EQ(m_pBridge->fn_rTask(task).cStats.fProgress, 20.0f);
    // Played, then nothing waits: the state text stays and the status shows it.
    fn_vTick(100, 100, 6);
    EXPECT_EQ(m_cFrame.sStatus, "播放  下载速度1.50KB/s");
}

TEST_F(BridgePlayback, PauseWritesWholeSecondsAndKeepsThePosition) {
    m_pBridge->PlayTask(fn_nAddTask("17"));
    fn_vTick(100, 100);
    m_cFrame.nPositionMs = 65900;
    m_cFrame.nDurationMs = 600000;
    m_pBridge->PausePlayback();
    EXPECT_NE(m_pEngines->vRecords.back().find("<vod_pause>"), std::string::npos);
    // Both values are whole seconds: 65900 ms is cut to 65, not rounded to 66, and 600000 ms
    // becomes 600.
    EXPECT_NE(m_pEngines->vRecords.back().find("<position>65/600</position>"), std::string::npos);
    EXPECT_FALSE(m_pBridge->fn_bWaiting());
    // The resume position keeps the full 65900 ms, even though the record drops the fraction.
    EXPECT_EQ(m_pBridge->fn_nResumePositionMs(), 65900);
    EXPECT_EQ(m_cFrame.vCalls.back(), "pause");
    // Play again asks for data at the resume position.
    m_pBridge->PlayPlayback();
    EXPECT_TRUE(m_pBridge->fn_bWaiting());
    // Play after pause waits again and asks for data at 65 seconds.
    EXPECT_NE(m_pEngines->vRecords.back().find("<position>65</position>"), std::string::npos);
}

TEST_F(BridgePlayback, StopByMode) {
    m_pBridge->PlayFile("/films/a.avi");
    m_cFrame.vCalls.clear();
    m_pBridge->StopPlayback();
    EXPECT_EQ(m_cFrame.vCalls, Strings{"stop"});
    EXPECT_TRUE(fn_vNewRecords().empty()); // local files write no record

    m_pBridge->PlayTask(fn_nAddTask("18"));
    fn_vTick(0, 20);
    m_pBridge->StopPlayback();
    // Stopping a task writes vod_stop, clears both texts, ends waiting and resets the resume
    // position to 0.
    EXPECT_EQ(fn_vNewRecords(), (Strings{"vod_want_to_play", "vod_stop"}));
    EXPECT_EQ(m_pBridge->fn_sStateText(), "");
    EXPECT_EQ(m_cFrame.sStatus, "");
    EXPECT_FALSE(m_pBridge->fn_bWaiting());
    EXPECT_EQ(m_pBridge->fn_nResumePositionMs(), 0);
}

TEST_F(BridgePlayback, LiveStartsAtNinetyNinePercent) {
    std::array<uint8_t, 20> channel{};
    ASSERT_TRUE(fn_bHexToHash(fn_sFakeHash("c1"), channel.data()));
    m_pBridge->PlayLiveChannel(channel, "News");
    EXPECT_EQ(m_pBridge->fn_eMode(), PlayMode::LiveChannel);
    EXPECT_EQ(m_pEngines->cLive.eRole, CHANNEL_ROLE_VIEWER);
    EXPECT_EQ(m_pEngines->cLive.eAnnounce, ANNOUNCE_AT_START);
    EXPECT_EQ(m_pEngines->cLive.sTrackerUrl, "http://127.0.0.1:9/announce");
    // The live id is the 20 raw hash bytes taken as a string, not their hex text.
    EXPECT_EQ(m_pEngines->cLive.sId, std::string(channel.begin(), channel.end()));
    EXPECT_EQ(m_cFrame.vCalls.back(), "path " + m_pBridge->fn_sLocalStreamAddress());
    EXPECT_EQ(m_pBridge->fn_sLocalStreamAddress(),
              "http://127.0.0.1:" + std::to_string(m_pBridge->fn_usListenPort()));
    EXPECT_EQ(m_cPanel.sCaption, "News");

    // Below 99 percent the player keeps waiting and shows the fill percentage. At 99 the text
    // clears and the frame plays.
    for (uint32_t fill : {0u, 50u, 98u}) {
        m_pEngines->nFill = fill;
        m_pBridge->OnTick(1);
        EXPECT_EQ(m_pBridge->fn_sStateText(), "获取媒体信息...(" + std::to_string(fill) + "%)");
        EXPECT_TRUE(m_pBridge->fn_bWaiting());
    }
    m_pEngines->nFill = 99;
    m_pBridge->OnTick(1);
    EXPECT_EQ(m_pBridge->fn_sStateText(), "");
    EXPECT_FALSE(m_pBridge->fn_bWaiting());
    EXPECT_EQ(m_cFrame.vCalls.back(), "play");
    EXPECT_EQ(fn_vNewRecords(), (Strings{"live_want_to_play", "live_play"}));
    // The channel's hash appears in the recorded live requests.
    EXPECT_NE(m_pEngines->vRecords.at(1).find(fn_sFakeHash("c1")), std::string::npos);

    // Pause and seek do nothing in live mode.
    m_cFrame.vCalls.clear();
    m_pBridge->PausePlayback();
    m_pBridge->SeekPlayback(5000);
    EXPECT_TRUE(m_cFrame.vCalls.empty());
    EXPECT_TRUE(fn_vNewRecords().empty());
    EXPECT_FALSE(m_pBridge->fn_bWaiting());

    // The same channel again does nothing; a local file stops the channel.
    m_pBridge->PlayLiveChannel(channel, "News");
    EXPECT_TRUE(m_cFrame.vCalls.empty());
    m_pBridge->PlayFile("/films/b.avi");
    EXPECT_EQ(m_pEngines->vCalls.back(), "stop channel");
}

TEST_F(BridgePlayback, LocalFileContinuationBySettings) {
    struct Case {
        const char* sName;
        bool bFileLoop;
        int32_t nSearchLoop;
        bool bFileFound;
        Strings vFrameCalls;
        std::vector<LocalFileOrder> vAsked;
    };
    // With file loop on, the same file plays again and the panel is not asked. Otherwise NEXT and
    // RANDOM ask the panel and play what it returns, a fruitless search leaves only "stop", and
    // search value 10 asks nothing.
    const Case cases[] = {
        {"file loop", true, 11, true, {"stop", "play"}, {}},
        {"next",
         false,
         SEARCH_LOOP_NEXT,
         true,
         {"stop", "path /next.avi", "play"},
         {LocalFileOrder::Next}},
        {"random",
         false,
         SEARCH_LOOP_RANDOM,
         true,
         {"stop", "path /random.avi", "play"},
         {LocalFileOrder::Random}},
        {"next, none found", false, SEARCH_LOOP_NEXT, false, {"stop"}, {LocalFileOrder::Next}},
        {"other value", false, 10, true, {"stop"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        // The settings, the panel's found files and its asked list are all reset for each case so
        // that cases do not leak into each other.
        m_pBridge->fn_vSetLoopSettings(c.bFileLoop, c.nSearchLoop);
        m_cPanel.mLocalFiles.clear();
        if (c.bFileFound)
            m_cPanel.mLocalFiles = {{LocalFileOrder::Next, "/next.avi"},
                                    {LocalFileOrder::Random, "/random.avi"}};
        m_cPanel.vAsked.clear();
        m_pBridge->PlayFile("/films/a.avi");
        m_cFrame.vCalls.clear();
        m_pBridge->OnPlaybackEnded();
        EXPECT_EQ(m_cFrame.vCalls, c.vFrameCalls);
        EXPECT_EQ(m_cPanel.vAsked, c.vAsked);
    }
    // Not in local-file mode: nothing follows.
    m_pBridge->fn_vSetLoopSettings(true, SEARCH_LOOP_NEXT);
    m_pBridge->PlayTask(fn_nAddTask("19"));
    m_cFrame.vCalls.clear();
    // The request to play the next local file is ignored while a task is playing, even with
    // looping on.
    m_pBridge->PlayNextLocalFile("/films/a.avi");
    EXPECT_TRUE(m_cFrame.vCalls.empty());
}

TEST_F(BridgePlayback, AnotherFileOfTheTask) {
    const size_t task = fn_nAddTask("1a");
    m_pBridge->PlayTask(task);
    // Index 1 is the task's second playable file, "b.rm".
    const PlayableFileRecord second = m_pBridge->fn_vPlayableFiles().at(1);
    (void)fn_vNewRecords();
    m_pBridge->PlayTaskFile(second);
    EXPECT_EQ(m_pBridge->fn_rCurrentFile().sName, "b.rm");
    EXPECT_EQ(m_cPanel.sCaption, "b.rm");
    ASSERT_EQ(fn_vNewRecords(), Strings{"vod_want_to_play"});
    // The new request names the file by its id, 1.
    EXPECT_NE(m_pEngines->vRecords.back().find("<id>1</id>"), std::string::npos);
    // The same file again: nothing.
    m_pBridge->PlayTaskFile(second);
    EXPECT_TRUE(fn_vNewRecords().empty());
}

TEST_F(BridgePlayback, PeriodicRecordsListRunningTasksOnly) {
    const size_t running = fn_nAddTask("21");
    const size_t stopped = fn_nAddTask("22");
    // The stopped task must stay out of both periodic records.
    m_pBridge->StopDownload(stopped);
    BTVODTaskStats stats;
    // A single neighbour entry is written as the count ":1".
    stats.mNeighbours[PeerAddress{}] = BTVODNeighbourStats{};
    const int32_t key = m_pBridge->fn_rTask(running).cInfo.nTaskKey;
    m_pEngines->mStats[key] = stats;
    // The upload value 1234.9 is written as 1234, so the fraction is cut off.
    m_pEngines->mUp[key] = 1234.9;
    m_pEngines->mDown[key] = 99.0;
    // 60 is a multiple of five, so this tick refreshes the statistics before ticks 123 and 124
    // write the two periodic records.
    m_pBridge->OnTick(60); // also a fifth: the statistics are fresh
    m_pBridge->OnTick(123);
    m_pBridge->OnTick(124);
    ASSERT_EQ(fn_vNewRecords(), (Strings{"vod_neighbour_count", "vod_updown_count"}));
    const std::string& neighbours = m_pEngines->vRecords[m_pEngines->vRecords.size() - 2];
    const std::string& traffic = m_pEngines->vRecords.back();
    EXPECT_NE(neighbours.find("<prog>" + fn_sFakeHash("21") + ":1</prog>"), std::string::npos);
    EXPECT_EQ(neighbours.find(fn_sFakeHash("22")), std::string::npos);
    EXPECT_NE(traffic.find("<prog>" + fn_sFakeHash("21") + ":1234:99</prog>"), std::string::npos);
    EXPECT_EQ(traffic.find(fn_sFakeHash("22")), std::string::npos);
}
