// The engine bridge's task table on fake engines: adding, states, deleting with
// renumbering, torrent files under task_torrent/, and opening a command line.
#include "BridgeFixture.h"
#include "InfoHash.h"
#include "OpenTorrentNotice.h"
#include "TestFiles.h"
#include "TestWait.h"

#include <filesystem>
#include <regex>

using Strings = std::vector<std::string>;

// SetUp starts the engines before every test, so each test begins with running engines and an
// empty task table.
class BridgeTasks : public BridgeFixture {
protected:
    void SetUp() override { fn_vStart(); }
    // Lists every entry in the task folder, sorted so results do not depend on directory order.
    // The tests here use only the count, to show which operations leave or remove torrent copies.
    Strings fn_vTorrentFiles() const {
        Strings names;
        for (const auto& entry : std::filesystem::directory_iterator(fn_sTaskFolder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(BridgeTasks, OpenTorrentFileResults) {
    // Returns the index of the new task in the bridge's table.
    const size_t first = fn_nAddTask("31");
    const BridgeTask& task = m_pBridge->fn_rTask(first);
    EXPECT_EQ(task.eState, TaskState::Downloading);
    EXPECT_EQ(fn_sHashToHex(task.cInfo.aInfoHash), fn_sFakeHash("31"));
    // The copy is named by the UTC time and a counter digit.
    const std::string name = std::filesystem::path(task.sTorrentPath).filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex("[0-9]{18}\\.torrent"))) << name;
    EXPECT_EQ(task.sTorrentPath, fn_sTaskFolder() + name);
    // The copy holds exactly the content the fake torrent was written with.
    EXPECT_EQ(fn_sReadFile(task.sTorrentPath), fn_sFakeHash("31"));

    // Opening the same torrent again is refused as already listed and adds neither a task nor a
    // copy.
    EXPECT_EQ(m_pBridge->OpenTorrentFile(m_cDir.fn_sPath() + "in/31.torrent"),
              OpenTorrentResult::AlreadyListed);
    // Unparseable content and a missing file both give NotATorrent. The counts below show that
    // neither leaves a task or a copy behind.
    const std::string junk = m_cDir.fn_sWrite("junk.torrent", "not bencode");
    EXPECT_EQ(m_pBridge->OpenTorrentFile(junk), OpenTorrentResult::NotATorrent);
    EXPECT_EQ(m_pBridge->OpenTorrentFile(m_cDir.fn_sPath() + "missing.torrent"),
              OpenTorrentResult::NotATorrent);
    EXPECT_EQ(m_pBridge->fn_nTaskCount(), 1u);
    EXPECT_EQ(fn_vTorrentFiles().size(), 1u);
    // Only the one added task is listed as a download, at index 0.
    EXPECT_EQ(m_pBridge->fn_vDownloads(), std::vector<size_t>{0});
}

// Each OpenTorrentResult maps to one fixed notice text. These are the texts the panel shows after
// an open.
TEST_F(BridgeTasks, NoticeTexts) {
    EXPECT_EQ(fn_sOpenTorrentNotice(OpenTorrentResult::Added),
              "种子成功打开，\n已被添加到任务列表中");
    EXPECT_EQ(fn_sOpenTorrentNotice(OpenTorrentResult::NotATorrent), "种子文件格式不正确");
    EXPECT_EQ(fn_sOpenTorrentNotice(OpenTorrentResult::AlreadyListed), "种子已在任务列表中");
    EXPECT_EQ(fn_sOpenTorrentNotice(OpenTorrentResult::CopyFailed), "打开种子时发生未知原因的错误");
}

TEST_F(BridgeTasks, StateChangesOnlyFromTheRightState) {
    const size_t download = fn_nAddTask("41");
    const std::string media = m_cDir.fn_sWrite("film.rmvb", "42");
    // Publishing a media file adds a second task, which starts in Publishing with progress at 100.
    ASSERT_EQ(m_pBridge->PublishMediaFile(media, "film"), PublishResult::Published);
    // Index 1 because the publication is added after the download at index 0.
    const size_t publication = 1;
    EXPECT_EQ(m_pBridge->fn_rTask(publication).eState, TaskState::Publishing);
    EXPECT_FLOAT_EQ(m_pBridge->fn_rTask(publication).cStats.fProgress, 100.0f);
    EXPECT_EQ(m_pBridge->fn_vPublications(), std::vector<size_t>{publication});

    // Cleared so the final expectation lists only the calls made by the steps.
    m_pEngines->vCalls.clear();
    struct Step {
        const char* sName;
        std::function<void()> fnDo;
        TaskState eDownload, ePublication;
    };
    // The steps run in order, and each pair of states is expected after that step. A call on a
    // task of the other kind, or on one already in the wanted state, changes nothing and reaches
    // no engine. So only four of the eight steps show up in vCalls.
    const Step steps[] = {
        {"stop download on a publication", [&] { m_pBridge->StopDownload(publication); },
         TaskState::Downloading, TaskState::Publishing},
        {"start publish on a download", [&] { m_pBridge->StartPublish(download); },
         TaskState::Downloading, TaskState::Publishing},
        {"start download while running", [&] { m_pBridge->StartDownload(download); },
         TaskState::Downloading, TaskState::Publishing},
        {"stop download", [&] { m_pBridge->StopDownload(download); }, TaskState::DownloadStopped,
         TaskState::Publishing},
        {"stop publish", [&] { m_pBridge->StopPublish(publication); }, TaskState::DownloadStopped,
         TaskState::PublishStopped},
        {"start download on a publication", [&] { m_pBridge->StartDownload(publication); },
         TaskState::DownloadStopped, TaskState::PublishStopped},
        {"start publish", [&] { m_pBridge->StartPublish(publication); }, TaskState::DownloadStopped,
         TaskState::Publishing},
        {"start download", [&] { m_pBridge->StartDownload(download); }, TaskState::Downloading,
         TaskState::Publishing},
    };
    for (const Step& step : steps) {
        step.fnDo();
        EXPECT_EQ(m_pBridge->fn_rTask(download).eState, step.eDownload) << step.sName;
        EXPECT_EQ(m_pBridge->fn_rTask(publication).eState, step.ePublication) << step.sName;
    }
    // Restarting goes through "start task from file", whether the task is a download or a
    // publication.
    EXPECT_EQ(m_pEngines->vCalls, (Strings{"stop task 41", "stop task 42",
                                           "start task from file 42", "start task from file 41"}));
}

TEST_F(BridgeTasks, StoppedTasksLoseSpeedsOnRefresh) {
    const size_t task = fn_nAddTask("43");
    BTVODTaskStats stats;
    stats.fDownRate = 10;
    stats.fUpRate = 20;
    stats.fProgress = 30;
    // One neighbour entry, so that its removal after the stop can be seen.
    stats.mNeighbours[PeerAddress{}] = BTVODNeighbourStats{};
    // The fake reports stats keyed by the task's nTaskKey, which the refresh copies into the task.
    m_pEngines->mStats[m_pBridge->fn_rTask(task).cInfo.nTaskKey] = stats;
    m_pBridge->RefreshStats();
    EXPECT_FLOAT_EQ(m_pBridge->fn_rTask(task).cStats.fUpRate, 20);
    m_pBridge->StopDownload(task);
    // After a stop, a refresh zeroes both rates and empties the neighbours but keeps the progress
    // at 30.
    m_pBridge->RefreshStats();
    EXPECT_FLOAT_EQ(m_pBridge->fn_rTask(task).cStats.fUpRate, 0);
    EXPECT_FLOAT_EQ(m_pBridge->fn_rTask(task).cStats.fDownRate, 0);
    EXPECT_TRUE(m_pBridge->fn_rTask(task).cStats.mNeighbours.empty());
    EXPECT_FLOAT_EQ(m_pBridge->fn_rTask(task).cStats.fProgress, 30);
}

TEST_F(BridgeTasks, DeletingThePlayedTaskClosesThePlayer) {
    fn_nAddTask("51");
    const size_t played = fn_nAddTask("52");
    m_pBridge->PlayTask(played);
    m_cFrame.vCalls.clear();
    const std::string torrent = m_pBridge->fn_rTask(played).sTorrentPath;
    // Passing true deletes the files as well: the engine gets "with files", the torrent copy is
    // removed, the player is closed, and no task stays current or waiting.
    m_pBridge->DeleteTask(played, true);
    EXPECT_EQ(m_cFrame.vCalls, Strings{"close"});
    EXPECT_FALSE(m_pBridge->fn_nCurrentTask());
    EXPECT_FALSE(m_pBridge->fn_bWaiting());
    EXPECT_FALSE(fn_bFileExists(torrent));
    EXPECT_EQ(m_pEngines->vCalls.back(), "delete task 52 with files");
    EXPECT_EQ(m_pBridge->fn_nTaskCount(), 1u);
}

// Deleting index 0 shifts later tasks down by one, so the played task moves from 2 to 1. The
// current task, the download list and the hash lookup all follow the shift.
TEST_F(BridgeTasks, DeletingATaskBeforeThePlayedOneKeepsPlaying) {
    fn_nAddTask("61");
    fn_nAddTask("62");
    const size_t played = fn_nAddTask("63");
    m_pBridge->PlayTask(played);
    m_cFrame.vCalls.clear();
    // Passing false keeps the files. The player is not touched because the played task is still
    // listed.
    m_pBridge->DeleteTask(0, false);
    EXPECT_TRUE(m_cFrame.vCalls.empty());
    ASSERT_EQ(m_pBridge->fn_nCurrentTask(), played - 1);
    EXPECT_EQ(fn_sHashToHex(m_pBridge->fn_rTask(played - 1).cInfo.aInfoHash), fn_sFakeHash("63"));
    EXPECT_EQ(m_pBridge->fn_vDownloads(), (std::vector<size_t>{0, 1}));
    uint8_t hash[20];
    ASSERT_TRUE(fn_bHexToHash(fn_sFakeHash("63"), hash));
    EXPECT_EQ(m_pBridge->fn_nFindTask(hash), played - 1);
    // Playing it again is still the same task: nothing happens.
    m_pBridge->PlayTask(played - 1);
    EXPECT_TRUE(m_cFrame.vCalls.empty());
}

TEST_F(BridgeTasks, DeleteAllOfOneKind) {
    fn_nAddTask("71");
    ASSERT_EQ(m_pBridge->PublishMediaFile(m_cDir.fn_sWrite("a.rm", "72"), "a"),
              PublishResult::Published);
    fn_nAddTask("73");
    m_pBridge->DeleteAllDownloads(false);
    ASSERT_EQ(m_pBridge->fn_nTaskCount(), 1u);
    EXPECT_EQ(m_pBridge->fn_rTask(0).eState, TaskState::Publishing);
    EXPECT_EQ(m_pBridge->fn_vPublications(), std::vector<size_t>{0});
    EXPECT_TRUE(m_pBridge->fn_vDownloads().empty());
    EXPECT_EQ(fn_vTorrentFiles().size(), 1u);
    m_pBridge->DeleteAllPublishing(false);
    EXPECT_EQ(m_pBridge->fn_nTaskCount(), 0u);
    EXPECT_TRUE(fn_vTorrentFiles().empty());
}

TEST_F(BridgeTasks, FetchedLinkBecomesATaskAndPlays) {
    PlayLinkRequest link;
    ASSERT_TRUE(fn_bHexToHash(fn_sFakeHash("81"), link.aHash.data()));
    // At 150 characters the name is longer than FETCH_REQUEST_NAME_MAX, so the request and the
    // notice carry the cut name.
    link.sName = std::string(150, 'n');
    link.sTorrentUrl = "http://127.0.0.1:9/t/x.torrent";
    // This is the content the fake's fetch returns as the downloaded torrent.
    m_pEngines->sFetchedTorrent = fn_sFakeHash("81");
    ASSERT_EQ(m_pBridge->PlayLink(link), PlayLinkResult::Started);
    EXPECT_EQ(m_cPanel.vNotices.back(), "种子文件将从服务器下载");
    std::vector<std::unique_ptr<TorrentFetchRequest>> posted;
    // The request reaches the panel later, so the test polls and collects whatever has been posted
    // until something arrives.
    ASSERT_TRUE(fn_bWaitFor([&] {
        for (auto& request : m_cPanel.fn_vTakePosted())
            posted.push_back(std::move(request));
        return !posted.empty();
    }));
    EXPECT_EQ(m_pEngines->sFetchedUrl, link.sTorrentUrl);
    EXPECT_EQ(posted[0]->cLink.sName.size(), FETCH_REQUEST_NAME_MAX);
    // A starts-with check: rfind from position 0 returns 0 only when the path begins with the task
    // folder.
    EXPECT_EQ(posted[0]->sTorrentPath.rfind(fn_sTaskFolder(), 0), 0u);
    // Handing the request back to the bridge adds the task, makes it current in VOD mode, and
    // refreshes the program list once.
    m_pBridge->OnTorrentFetched(std::move(posted[0]));
    EXPECT_EQ(m_cPanel.vNotices.back(), "\"" + std::string(FETCH_REQUEST_NAME_MAX, 'n') +
                                            "\"\n的种子文件下载完毕，开始播放。");
    ASSERT_EQ(m_pBridge->fn_nTaskCount(), 1u);
    EXPECT_EQ(m_pBridge->fn_nCurrentTask(), 0u);
    EXPECT_EQ(m_pBridge->fn_eMode(), PlayMode::VideoOnDemand);
    EXPECT_EQ(m_cPanel.nProgramRefreshes, 1);

    // The link again: the listed task plays, nothing is fetched.
    m_pBridge->PlayFile("/films/a.avi");
    ASSERT_EQ(m_pBridge->PlayLink(link), PlayLinkResult::Started);
    EXPECT_EQ(m_pBridge->fn_eMode(), PlayMode::VideoOnDemand);
    EXPECT_TRUE(m_cPanel.fn_vTakePosted().empty());
}

// With no fetched content set on the fake, the delivered request is reported as a bad torrent and
// no task is added.
TEST_F(BridgeTasks, FailedFetchReportsABadTorrent) {
    PlayLinkRequest link;
    ASSERT_TRUE(fn_bHexToHash(fn_sFakeHash("82"), link.aHash.data()));
    link.sName = "film";
    ASSERT_EQ(m_pBridge->PlayLink(link), PlayLinkResult::Started);
    std::vector<std::unique_ptr<TorrentFetchRequest>> posted;
    ASSERT_TRUE(fn_bWaitFor([&] {
        // Assigned rather than appended, so only the latest non-empty take is kept, which is all
        // this test uses.
        posted = m_cPanel.fn_vTakePosted();
        return !posted.empty();
    }));
    m_pBridge->OnTorrentFetched(std::move(posted[0]));
    EXPECT_EQ(m_cPanel.vNotices.back(), "种子文件格式错误");
    EXPECT_EQ(m_pBridge->fn_nTaskCount(), 0u);
}

TEST_F(BridgeTasks, OpeningACommandLine) {
    // A torrent file: added, noticed, transfer page.
    const std::string torrent = fn_sWriteFakeTorrent(m_cDir.fn_sFile("new.torrent"), "91");
    // The path is given in quotes and is still opened, and the task count grows to one.
    m_pBridge->OpenCommandLine("\"" + torrent + "\"");
    EXPECT_EQ(m_pBridge->fn_nTaskCount(), 1u);
    EXPECT_EQ(m_cPanel.vNotices.back(), "种子成功打开，\n已被添加到任务列表中");
    EXPECT_EQ(m_cPanel.vPages.back(), PanelPage::Transfers);
    // The same path without quotes finds the task already listed.
    m_pBridge->OpenCommandLine(torrent);
    EXPECT_EQ(m_cPanel.vNotices.back(), "种子已在任务列表中");

    // A link to the listed task plays it; the player page is shown.
    const std::string link =
        "lkvod://127.0.0.1:8000/t/" + fn_sFakeHash("91") + ".torrent?name=Film";
    m_pBridge->OpenCommandLine(link);
    EXPECT_EQ(m_pBridge->fn_eMode(), PlayMode::VideoOnDemand);
    EXPECT_EQ(m_pBridge->fn_nCurrentTask(), 0u);
    EXPECT_EQ(m_cPanel.vPages.back(), PanelPage::Player);

    // A media file plays as a local file; a link with '?' too early opens nothing.
    const std::string media = m_cDir.fn_sWrite("clip.avi", "x");
    m_pBridge->OpenCommandLine(media);
    EXPECT_EQ(m_pBridge->fn_eMode(), PlayMode::LocalFile);
    EXPECT_EQ(m_cFrame.vCalls.back(), "play");
    m_cFrame.vCalls.clear();
    // Cutting the hash to 30 of its 40 hex digits puts the '?' too early. Nothing plays, and the
    // mode stays as the media file left it.
    m_pBridge->OpenCommandLine("lkvod://h/" + fn_sFakeHash("92").substr(0, 30) + "?name=x");
    EXPECT_TRUE(m_cFrame.vCalls.empty());
    EXPECT_EQ(m_pBridge->fn_eMode(), PlayMode::LocalFile);
}
