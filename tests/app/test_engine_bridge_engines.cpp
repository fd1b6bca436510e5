// The engine bridge on the real engines in a temporary data folder: the order of
// the engine start, a published task restored as publishing after a restart, and
// a second torrent of the same task deleted at start.
#include "BridgeFakes.h"
#include "CFdHolder.h"
#include "InfoHash.h"
#include "LoopbackSockets.h"
#include "TestFiles.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using Strings = std::vector<std::string>;

namespace {
// Every test gets a fresh temporary data folder and a recording panel for the real engines.
class RealEngines : public ::testing::Test {
protected:
    BridgeOptions fn_cOptions() const {
        BridgeOptions options;
        options.sDataFolder = m_cDir.fn_sPath();
        // The listen port is a free loopback port so the real listener can bind. It must stay the
        // first entry of vModuleVars, because the port test overwrites vModuleVars[0].
        options.vModuleVars = {{"MAIN:g_nLISTEN_PORT", std::to_string(fn_nFreeLoopbackPort())},
                               {"MAIN:g_sLOCAL_IP", "127.0.0.1"}};
        // No program server in these tests.
        options.bProgramConnections = false;
        return options;
    }
    // Lists the file names in task_torrent. directory_iterator throws if that folder does not
    // exist.
    Strings fn_vTorrents() const {
        Strings names;
        for (const auto& entry :
             std::filesystem::directory_iterator(m_cDir.fn_sPath() + "task_torrent"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    CTestTempDir m_cDir;
    CRecordingPanel m_cPanel;
};
} // namespace

TEST_F(RealEngines, StartRunsEveryStepInOrder) {
    CEngineBridge bridge(m_cPanel);
    BridgeOptions options = fn_cOptions();
    // Program connections are switched back on so that the log also contains the "program
    // connections" step.
    options.bProgramConnections = true;
    ASSERT_EQ(bridge.StartEngines(options), EngineStartResult::Started);
    EXPECT_EQ(bridge.fn_vStartLog(),
              (Strings{"data folder", "runtime", "module variables", "log writer", "packet buffers",
                       "tracker", "local store", "program client", "video on demand", "listener",
                       "live mediator", "listener start", "program connections", "http fetcher",
                       "client_start", "restore tasks"}));
    // A successful start also leaves the movie and http_download_tmp folders in the data folder.
    EXPECT_TRUE(std::filesystem::is_directory(m_cDir.fn_sPath() + "movie"));
    EXPECT_TRUE(std::filesystem::is_directory(m_cDir.fn_sPath() + "http_download_tmp"));
}

TEST_F(RealEngines, AListenPortInUseFailsTheStart) {
    uint16_t port = 0;
    // fn_nListenLoopback fills in port while the socket stays open in taken, so the bridge's
    // listener finds that port busy.
    const CFdHolder taken(fn_nListenLoopback(port));
    ASSERT_GE(taken.fn_nGet(), 0);
    CEngineBridge bridge(m_cPanel);
    BridgeOptions options = fn_cOptions();
    options.vModuleVars[0].second = std::to_string(port);
    EXPECT_EQ(bridge.StartEngines(options), EngineStartResult::Failed);
    EXPECT_FALSE(bridge.fn_bEnginesStarted());
    // The log stops at "listener", so no step after the failed one ran.
    EXPECT_EQ(bridge.fn_vStartLog().back(), "listener");
}

TEST_F(RealEngines, APublishedTaskComesBackPublishingAndDuplicatesGo) {
    std::string media = m_cDir.fn_sFile("clip.bin");
    std::string bytes(300000, '\0');
    // Fills the 300000-byte file with varying content rather than a single repeated byte.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    fn_vWriteFile(media, bytes);
    std::string hash;
    std::string torrent;
    {
        CEngineBridge bridge(m_cPanel);
        ASSERT_EQ(bridge.StartEngines(fn_cOptions()), EngineStartResult::Started);
        ASSERT_EQ(bridge.PublishMediaFile(media, "clip"), PublishResult::Published);
        hash = fn_sHashToHex(bridge.fn_rTask(0).cInfo.aInfoHash);
        torrent = bridge.fn_rTask(0).sTorrentPath;
    }
    // A second copy of the same torrent, as after a crash between copy and delete.
    std::filesystem::copy_file(torrent, m_cDir.fn_sPath() + "task_torrent/copy.torrent");
    ASSERT_EQ(fn_vTorrents().size(), 2u);

    CEngineBridge again(m_cPanel);
    ASSERT_EQ(again.StartEngines(fn_cOptions()), EngineStartResult::Started);
    // The duplicate torrent does not become a second task.
    ASSERT_EQ(again.fn_nTaskCount(), 1u);
    EXPECT_EQ(fn_sHashToHex(again.fn_rTask(0).cInfo.aInfoHash), hash);
    EXPECT_EQ(again.fn_rTask(0).eState, TaskState::Publishing);
    EXPECT_EQ(again.fn_vPublications(), std::vector<size_t>{0});
    EXPECT_EQ(fn_vTorrents().size(), 1u);
    EXPECT_TRUE(fn_bFileExists(again.fn_rTask(0).sTorrentPath));
}
