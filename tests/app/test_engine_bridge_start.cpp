// Engine start and stop of the bridge on fake engines: the order of the steps,
// the data-folder failures and the task restore from task_torrent/.
#include "BridgeFixture.h"
#include "Folders.h"
#include "InfoHash.h"
#include "TestFiles.h"

#include <filesystem>

using Strings = std::vector<std::string>;

class BridgeStart : public BridgeFixture {
protected:
    // The options carry only the data folder. Each test adds any module variables it needs.
    BridgeOptions fn_cOptions() const {
        BridgeOptions options;
        options.sDataFolder = m_cDir.fn_sPath();
        return options;
    }
};

TEST_F(BridgeStart, StepsRunInOrderAndClientStartIsWritten) {
    BridgeOptions options = fn_cOptions();
    options.vModuleVars = {{"MAIN:g_nLISTEN_PORT", "47001"}};
    ASSERT_EQ(m_pBridge->StartEngines(options), EngineStartResult::Started);
    // With fake engines, their start appears as a single "engines" step between the module
    // variables and client_start.
    EXPECT_EQ(m_pBridge->fn_vStartLog(), (Strings{"data folder", "runtime", "module variables",
                                                  "engines", "client_start", "restore tasks"}));
    EXPECT_EQ(m_pEngines->fn_vRecordNames(), Strings{"client_start"});
    EXPECT_NE(m_pEngines->vRecords[0].find("<version>1.33.17.211</version>"), std::string::npos);
    // The port 47001 from the module variable reaches both the bridge and the engine
    // configuration.
    EXPECT_EQ(m_pBridge->fn_usListenPort(), 47001);
    EXPECT_EQ(m_pEngines->cConfig.usListenPort, 47001);
    EXPECT_EQ(m_pBridge->fn_sLocalStreamAddress(), "http://127.0.0.1:47001");
    // The media folder is the data folder plus "movie/".
    EXPECT_EQ(m_pEngines->cConfig.sMediaFolder, m_cDir.fn_sPath() + "movie/");
    EXPECT_TRUE(std::filesystem::is_directory(m_cDir.fn_sPath() + "task_torrent"));
    // A second start is refused; the running engines stay.
    EXPECT_EQ(m_pBridge->StartEngines(options), EngineStartResult::Failed);
    EXPECT_TRUE(m_pBridge->fn_bEnginesStarted());
}

TEST_F(BridgeStart, DataFolderFailuresStartNoEngine) {
    struct Case {
        const char* sName;
        std::string sFolder;
        Strings vNotices;
    };
    // "/" + 997 characters + "/" makes 999 characters. That path and an empty one each post one
    // notice, while "/" fails without any notice. No engine call is made in any of the three
    // cases.
    const Case cases[] = {
        {"999 characters", "/" + std::string(997, 'd') + "/", {"路径过长"}},
        {"none", "", {"获取程序路径时发生错误"}},
        {"one character", "/", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        CRecordingPanel panel;
        auto engines = std::make_unique<CFakeEngines>();
        // fake points into engines that the bridge took over, so it is used only inside the block
        // where the bridge lives.
        CFakeEngines* fake = engines.get();
        {
            CEngineBridge bridge(panel, std::move(engines));
            BridgeOptions options;
            options.sDataFolder = c.sFolder;
            EXPECT_EQ(bridge.StartEngines(options), EngineStartResult::Failed);
            EXPECT_TRUE(fake->vCalls.empty());
            EXPECT_EQ(panel.vNotices, c.vNotices);
            // The pages still work without engines and reach none.
            EXPECT_EQ(bridge.OpenTorrentFile("/nowhere.torrent"), OpenTorrentResult::NotATorrent);
            bridge.OnTick(60);
            EXPECT_TRUE(fake->vRecords.empty());
        }
    }
}

TEST_F(BridgeStart, FailedEngineStartTakesTheEnginesDown) {
    m_pEngines->bStartFails = true;
    EXPECT_EQ(m_pBridge->StartEngines(fn_cOptions()), EngineStartResult::Failed);
    // A failed engine start is followed by "stop engines" and writes no client_start record.
    EXPECT_EQ(m_pEngines->vCalls, (Strings{"start engines", "stop engines"}));
    EXPECT_FALSE(m_pBridge->fn_bEnginesStarted());
    EXPECT_TRUE(m_pEngines->vRecords.empty());
}

TEST_F(BridgeStart, RestoreDropsDuplicatesAndPublishesCompleteTasks) {
    ASSERT_TRUE(fn_bMakeFolders(fn_sTaskFolder()));
    fn_sWriteFakeTorrent(fn_sTaskFolder() + "one.torrent", "a1");
    fn_sWriteFakeTorrent(fn_sTaskFolder() + "two.torrent", "a1");
    fn_sWriteFakeTorrent(fn_sTaskFolder() + "full.torrent", "b2");
    fn_sWriteFakeTorrent(fn_sTaskFolder() + "almost.torrent", "c3");
    // Torrent content in a .txt file, a .torrent file holding nonsense, and a folder named like a
    // torrent all produce no task.
    fn_sWriteFakeTorrent(fn_sTaskFolder() + "notes.txt", "d4");
    m_cDir.fn_sWrite("task_torrent/bad.torrent", "nonsense");
    ASSERT_TRUE(fn_bMakeFolders(fn_sTaskFolder() + "folder.torrent"));
    // A progress of 100 restores b2 as Publishing, while 99.99 keeps c3 Downloading.
    m_pEngines->mProgress = {{"b2", 100.0f}, {"c3", 99.99f}};
    ASSERT_EQ(m_pBridge->StartEngines(fn_cOptions()), EngineStartResult::Started);

    ASSERT_EQ(m_pBridge->fn_nTaskCount(), 3u);
    std::map<std::string, TaskState> states;
    for (size_t n = 0; n < m_pBridge->fn_nTaskCount(); ++n)
        states[fn_sHashToHex(m_pBridge->fn_rTask(n).cInfo.aInfoHash).substr(0, 2)] =
            m_pBridge->fn_rTask(n).eState;
    EXPECT_EQ(states, (std::map<std::string, TaskState>{{"a1", TaskState::Downloading},
                                                        {"b2", TaskState::Publishing},
                                                        {"c3", TaskState::Downloading}}));
    EXPECT_EQ(m_pBridge->fn_vPublications().size(), 1u);
    EXPECT_EQ(m_pBridge->fn_vDownloads().size(), 2u);
    // Exactly one of the two files of a1 is left: the one its task uses.
    const bool one = fn_bFileExists(fn_sTaskFolder() + "one.torrent");
    const bool two = fn_bFileExists(fn_sTaskFolder() + "two.torrent");
    // Which of a1's two files survives is not fixed, so the test only requires that exactly one is
    // left.
    EXPECT_NE(one, two);
    uint8_t a1[20];
    ASSERT_TRUE(fn_bHexToHash(fn_sFakeHash("a1"), a1));
    const std::optional<size_t> task = m_pBridge->fn_nFindTask(a1);
    ASSERT_TRUE(task);
    EXPECT_TRUE(fn_bFileExists(m_pBridge->fn_rTask(*task).sTorrentPath));
    // Files that are no task stay as they were.
    EXPECT_TRUE(fn_bFileExists(fn_sTaskFolder() + "notes.txt"));
    EXPECT_TRUE(fn_bFileExists(fn_sTaskFolder() + "bad.torrent"));
}

TEST_F(BridgeStart, RestartRestoresTheTaskList) {
    fn_vStart();
    fn_nAddTask("e1");
    fn_nAddTask("e2");
    ASSERT_EQ(m_pBridge->PublishMediaFile(m_cDir.fn_sWrite("m.rm", "e3"), "m"),
              PublishResult::Published);
    // Deleting task 0 removes e1, so only e2 and the published e3 come back.
    m_pBridge->DeleteTask(0, false);
    // The first bridge is destroyed before the second one reads the same task folder.
    m_pBridge.reset();

    CRecordingPanel panel;
    auto engines = std::make_unique<CFakeEngines>();
    engines->mProgress = {{"e3", 100.0f}};
    CEngineBridge again(panel, std::move(engines));
    ASSERT_EQ(again.StartEngines(fn_cOptions()), EngineStartResult::Started);
    Strings restored;
    for (size_t n = 0; n < again.fn_nTaskCount(); ++n)
        restored.push_back(fn_sHashToHex(again.fn_rTask(n).cInfo.aInfoHash).substr(0, 2));
    // The restored names are sorted because restore order is not part of the expectation.
    std::sort(restored.begin(), restored.end());
    EXPECT_EQ(restored, (Strings{"e2", "e3"}));
}
