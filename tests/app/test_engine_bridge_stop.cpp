// Engine stop of the bridge on fake engines: the playback's stop record is queued,
// then the queued records get the last contact with the program server (reported
// to the panel), then the engines stop; and the program lists read through it.
#include "BridgeFakes.h"
#include "InfoHash.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

using Strings = std::vector<std::string>;

namespace {
// Picks which branch of the switch below starts playback before the bridge is destroyed, so each
// kind of playback gets its own stop sequence.
enum class Playing { LocalFile, Task, Channel };

// One row per playback kind. eAnswer is what the fake engines give for the final contact and also
// the single value the panel must receive. vLastRecords is matched only against the same number of
// trailing record names, so records written during start-up do not matter.
struct StopCase {
    const char* sName;
    Playing ePlaying;
    FinalContact eAnswer;
    Strings vStopCalls; // the engine calls from the stop on
    Strings vLastRecords;
};

// Puts the data folder inside the case's own temporary directory and points the live tracker at a
// loopback address, so no case shares files or contacts an outside host.
BridgeOptions fn_cOptions(const CTestTempDir& dir) {
    BridgeOptions options;
    options.sDataFolder = dir.fn_sPath();
    options.sLiveTracker = "http://127.0.0.1:9/announce";
    return options;
}

// Returns a one-element vector holding one category whose links differ only by index. For example,
// programs = 2 gives .../t/0.torrent and .../t/1.torrent. Callers add further categories with
// .front().
std::vector<ProgramCategory> fn_vCategories(const std::string& name, size_t programs) {
    ProgramCategory category;
    category.sName = name;
    for (size_t n = 0; n < programs; ++n) {
        ListedProgram program;
        program.sLink = "http://127.0.0.1:8080/t/" + std::to_string(n) + ".torrent";
        category.vPrograms.push_back(program);
    }
    return {category};
}
} // namespace

// Stopping happens in the bridge's destructor. The inner scope below ends the bridge, and
// everything it did during the stop is then read from the trail, panel and frame, which outlive
// it.
TEST(BridgeStop, PlaybackStopsThenQueuedRecordsAreDeliveredThenEnginesStop) {
    const StopCase cases[] = {
        {"local file",
         Playing::LocalFile,
         FinalContact::NothingPending,
         {"final contact after client_start", "stop engines"},
         {"client_start"}},
        {"task",
         Playing::Task,
         FinalContact::Delivered,
         {"final contact after vod_stop", "stop engines"},
         {"vod_want_to_play", "vod_stop"}},
        {"live channel",
         Playing::Channel,
         FinalContact::TimedOut,
         {"final contact after live_stop", "stop channel", "stop engines"},
         {"live_want_to_play", "live_stop"}},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.sName);
        CTestTempDir dir;
        CRecordingPanel panel;
        CRecordingFrame frame;
        // The trail is declared outside the bridge's scope because the engines are moved into the
        // bridge and destroyed with it, while their stop-time calls must still be readable
        // afterwards.
        CFakeEngines::Trail trail;
        auto engines = std::make_unique<CFakeEngines>();
        // A non-owning pointer taken before the move. It is used only inside the inner scope,
        // while the bridge still owns the engines.
        CFakeEngines* fake = engines.get();
        fake->eFinalContact = c.eAnswer;
        fake->pTrail = &trail;
        size_t callsBeforeStop = 0;
        {
            CEngineBridge bridge(panel, std::move(engines));
            ASSERT_EQ(bridge.StartEngines(fn_cOptions(dir)), EngineStartResult::Started);
            bridge.AttachPlayer(&frame);
            switch (c.ePlaying) {
            case Playing::LocalFile:
                bridge.PlayFile("/films/a.avi");
                break;
            case Playing::Task: {
                const std::string torrent =
                    fn_sWriteFakeTorrent(dir.fn_sPath() + "t.torrent", "5a");
                ASSERT_EQ(bridge.OpenTorrentFile(torrent), OpenTorrentResult::Added);
                bridge.PlayTask(0);
                break;
            }
            case Playing::Channel: {
                std::array<uint8_t, 20> channel{};
                ASSERT_TRUE(fn_bHexToHash(fn_sFakeHash("c5"), channel.data()));
                bridge.PlayLiveChannel(channel, "News");
                break;
            }
            }
            // Trail entries from this count onwards are the ones made by the destructor at the end
            // of this scope.
            callsBeforeStop = fake->vCalls.size();
            // Clearing here leaves only the player calls made during the stop, which every case
            // expects to be exactly one "stop".
            frame.vCalls.clear();
            // Nothing is reported to the panel while the bridge is alive; the final contact
            // belongs to the stop.
            EXPECT_TRUE(panel.vFinalContacts.empty());
        }
        // Guards the iterator arithmetic below, since begin() plus a count past the end would be
        // undefined.
        ASSERT_GE(trail.vCalls.size(), callsBeforeStop);
        // In the live channel case, the destructor contacts the server after queuing live_stop,
        // then stops the channel, then stops the engines; the final contact always comes before
        // the engines stop.
        EXPECT_EQ(Strings(trail.vCalls.begin() + static_cast<std::ptrdiff_t>(callsBeforeStop),
                          trail.vCalls.end()),
                  c.vStopCalls);
        // Same guard for end() minus the expected length.
        ASSERT_GE(trail.vRecordNames.size(), c.vLastRecords.size());
        EXPECT_EQ(
            Strings(trail.vRecordNames.end() - static_cast<std::ptrdiff_t>(c.vLastRecords.size()),
                    trail.vRecordNames.end()),
            c.vLastRecords);
        // Exactly one report per stop, carrying the fake's answer, including NothingPending when
        // only client_start was queued.
        EXPECT_EQ(panel.vFinalContacts, std::vector<FinalContact>{c.eAnswer});
        EXPECT_EQ(trail.cContactLimit, FINAL_CONTACT_LIMIT);
        EXPECT_EQ(frame.vCalls, Strings{"stop"});
    }
}

// With no successful start there is no final contact and no record. A failed start still ends with
// "stop engines" when the bridge is destroyed.
TEST(BridgeStop, EnginesThatNeverRanAreNotContacted) {
    struct Case {
        const char* sName;
        bool bStart;
        bool bStartFails;
        Strings vCalls;
    };
    const Case cases[] = {
        {"never started", false, false, {}},
        {"start failed", true, true, {"start engines", "stop engines"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        CTestTempDir dir;
        CRecordingPanel panel;
        CFakeEngines::Trail trail;
        auto engines = std::make_unique<CFakeEngines>();
        engines->bStartFails = c.bStartFails;
        engines->pTrail = &trail;
        {
            CEngineBridge bridge(panel, std::move(engines));
            if (c.bStart) {
                // Fails because bStartFails was set on the fake before the move.
                EXPECT_EQ(bridge.StartEngines(fn_cOptions(dir)), EngineStartResult::Failed);
            }
        }
        EXPECT_EQ(trail.vCalls, c.vCalls);
        EXPECT_TRUE(trail.vRecordNames.empty());
        EXPECT_TRUE(panel.vFinalContacts.empty());
    }
}

// The bridge keeps no copy of the lists: the vectors are filled from the engines on each call, and
// only while the engines run.
TEST(BridgeProgramLists, ListsPassThroughOnlyWhileTheEnginesRun) {
    CTestTempDir dir;
    CRecordingPanel panel;
    auto engines = std::make_unique<CFakeEngines>();
    engines->vVod = fn_vCategories("电影", 2);
    engines->vLive = fn_vCategories("体育", 1);
    // Gives the live list two categories, with one and three programs.
    engines->vLive.push_back(fn_vCategories("新闻", 3).front());
    CFakeEngines* fake = engines.get();
    CEngineBridge bridge(panel, std::move(engines));

    // Before the start: empty, whatever the caller's vectors held.
    std::vector<ProgramCategory> vod = fn_vCategories("old", 1);
    std::vector<ProgramCategory> live = fn_vCategories("old", 1);
    // The output vectors are emptied even though each held one category.
    bridge.GetProgramLists(vod, live);
    EXPECT_TRUE(vod.empty());
    EXPECT_TRUE(live.empty());

    ASSERT_EQ(bridge.StartEngines(fn_cOptions(dir)), EngineStartResult::Started);
    bridge.GetProgramLists(vod, live);
    ASSERT_EQ(vod.size(), 1u);
    EXPECT_EQ(vod[0].sName, "电影");
    ASSERT_EQ(vod[0].vPrograms.size(), 2u);
    EXPECT_EQ(vod[0].vPrograms[1].sLink, "http://127.0.0.1:8080/t/1.torrent");
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[1].sName, "新闻");
    EXPECT_EQ(live[1].vPrograms.size(), 3u);

    // Each read asks the engines again.
    fake->vVod.clear();
    bridge.GetProgramLists(vod, live);
    EXPECT_TRUE(vod.empty());
    EXPECT_EQ(live.size(), 2u);
}
