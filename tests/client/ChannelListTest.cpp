// The player page's program and channel lists on the offscreen platform over a
// channel source of the test: groups and placeholders, opening groups, what a
// double-click plays, and what survives a refresh.
#include "CChannelDrawer.h"
#include "CChannelListBox.h"
#include "CFakeChannelSource.h"
#include "CRecordingDialogs.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace {
// Every byte of the record's id is set to `id`. The live cases below expect a played channel to
// report this value as its first hash byte, so the channel made with id 8 appears as
// "PlayLiveChannel 二台 8".
ListedProgram program(const char* name, uint8_t id) {
    ListedProgram listed;
    fn_vSetProgramName(listed.cRecord, name);
    std::fill(std::begin(listed.cRecord.aId), std::end(listed.cRecord.aId), id);
    listed.sLink = std::string("http://127.0.0.1/t/") + name + ".torrent";
    return listed;
}

// Each row's text is trimmed, so any padding the list box adds to item rows does not affect the
// comparisons.
QStringList rowsOf(const CChannelListBox* list) {
    QStringList rows;
    for (int r = 0; r < list->count(); ++r)
        rows << list->item(r)->text().trimmed();
    return rows;
}

class ChannelLists : public ::testing::Test {
protected:
    // Gives two on-demand categories holding two programs and one program, and one live category
    // of two channels. Distinct ids (1–3 and 7–8) keep the entries apart.
    ChannelLists() {
        m_cSource.vVod = {{"电影", {program("大片", 1), program("老片", 2)}},
                          {"综艺", {program("晚会", 3)}}};
        m_cSource.vLive = {{"卫视", {program("一台", 7), program("二台", 8)}}};
        // A raw new, because the drawer takes the label; deleting it here as well would free it
        // twice.
        m_pLocalDisk = new QLabel("local");
        m_pDrawer = std::make_unique<CChannelDrawer>(m_cSource, m_cDialogs, m_pLocalDisk);
    }

    CFakeChannelSource m_cSource;
    CRecordingDialogs m_cDialogs;
    QLabel* m_pLocalDisk = nullptr; // owned by the drawer
    std::unique_ptr<CChannelDrawer> m_pDrawer;
};

// A separate drawer over an empty source shows the placeholders before and after the first
// refresh, and the fixed control ids 21000 and 21001.
TEST_F(ChannelLists, BeforeAndAfterTheFirstRefreshWithoutProgramLists) {
    CFakeChannelSource empty;
    CChannelDrawer drawer(empty, m_cDialogs, nullptr);
    EXPECT_EQ(rowsOf(drawer.fn_pLiveList()), QStringList({"第1频道"}));
    EXPECT_EQ(drawer.fn_pVodList()->fn_nControlId(), 21000);
    EXPECT_EQ(drawer.fn_pLiveList()->fn_nControlId(), 21001);
    drawer.fn_vRefresh();
    EXPECT_EQ(rowsOf(drawer.fn_pLiveList()), QStringList({"正在获取节目列表..."}));
    EXPECT_EQ(rowsOf(drawer.fn_pVodList()),
              QStringList({"当前种子中的节目", "正在获取节目列表..."}));
    // With no task playing group 0 is empty: opening it shows no rows.
    drawer.fn_pVodList()->fn_vActivateRow(0);
    // Group 0 counts as open even with no files, and the row count stays 2 because no item rows
    // are added.
    EXPECT_EQ(drawer.fn_pVodList()->fn_nOpenGroup(), std::optional<int>(0));
    EXPECT_EQ(drawer.fn_pVodList()->count(), 2);
}

TEST_F(ChannelLists, RefreshBuildsGroupsAndTitlesOpenAndCloseWithoutPlaying) {
    // The second file's name holds a folder, yet its row shows only "part2.rm", the last part of
    // the path.
    m_cSource.vFiles = {{1, 0, 10, "/m/a/", "part1.rmvb"}, {1, 10, 10, "/m/a/", "cd/part2.rm"}};
    m_pDrawer->fn_vRefresh();
    CChannelListBox* vod = m_pDrawer->fn_pVodList();
    EXPECT_EQ(rowsOf(vod), QStringList({"当前种子中的节目", "电影", "综艺"}));
    // Row 1 is the first category title, and activating it inserts that category's two programs
    // right after it.
    vod->fn_vActivateRow(1);
    EXPECT_EQ(rowsOf(vod), QStringList({"当前种子中的节目", "电影", "大片", "老片", "综艺"}));
    // Row 3 is the second program of the first category. Group 0 is the current-torrent group, so
    // categories begin at group 1 and the row maps to {1, 1}.
    EXPECT_EQ(vod->fn_cRowAt(3), (ChannelRow{1, 1}));
    vod->fn_vActivateRow(0); // another group: the first one closes
    EXPECT_EQ(rowsOf(vod),
              QStringList({"当前种子中的节目", "part1.rmvb", "part2.rm", "电影", "综艺"}));
    vod->fn_vActivateRow(0); // the open one: it closes
    EXPECT_EQ(rowsOf(vod), QStringList({"当前种子中的节目", "电影", "综艺"}));
    // Opening and closing groups never reaches the source, so vCalls stays empty.
    EXPECT_TRUE(m_cSource.vCalls.empty());
    EXPECT_EQ(rowsOf(m_pDrawer->fn_pLiveList()), QStringList({"卫视"}));
}

// Each case calls fn_vOnActivated directly. Item -1 is a group title, and an item or group past
// the end makes no call. Group 0 plays a task file, later on-demand groups play a program, and the
// live list plays a channel.
TEST_F(ChannelLists, DoubleClickedEntriesPlayThroughTheSource) {
    m_cSource.vFiles = {{1, 0, 10, "/m/a/", "part1.rmvb"}, {1, 10, 10, "/m/a/", "part2.rmvb"}};
    m_pDrawer->fn_vRefresh();
    struct Case {
        int nControl;
        int nGroup;
        int nItem;
        std::vector<std::string> vCalls;
    };
    const Case cases[] = {
        {VOD_LIST_ID, 0, 1, {"PlayTaskFile part2.rmvb"}},
        {VOD_LIST_ID, 1, 1, {"PlayProgram 老片"}},
        {VOD_LIST_ID, 2, 0, {"PlayProgram 晚会"}},
        {VOD_LIST_ID, 1, -1, {}},
        {VOD_LIST_ID, 0, 5, {}},
        {LIVE_LIST_ID, 0, 1, {"PlayLiveChannel 二台 8"}},
        {LIVE_LIST_ID, 0, -1, {}},
        {LIVE_LIST_ID, 3, 0, {}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so each expectation sees only that case's calls.
        m_cSource.vCalls.clear();
        m_pDrawer->fn_vOnActivated(c.nControl, c.nGroup, c.nItem);
        EXPECT_EQ(m_cSource.vCalls, c.vCalls) << c.nControl << " " << c.nGroup << " " << c.nItem;
    }
    // No case here raises a notice, not even the ones out of range.
    EXPECT_TRUE(m_cDialogs.vNotices.empty());
}

TEST_F(ChannelLists, AFailedProgramStartIsNotifiedAndAPlayedOneRefreshesTheLists) {
    m_pDrawer->fn_vRefresh();
    // A Failed answer from the source becomes exactly one notice.
    m_cSource.ePlayAnswer = EProgramPlay::Failed;
    m_pDrawer->fn_vOnActivated(VOD_LIST_ID, 1, 0);
    EXPECT_EQ(m_cDialogs.vNotices, std::vector<std::string>{"无法启动下载"});
    // An entry beyond the list cannot start either.
    m_pDrawer->fn_vOnActivated(VOD_LIST_ID, 2, 4);
    EXPECT_EQ(m_cDialogs.vNotices.size(), 2u);
    // A listed program plays at once, and group 0 then shows its files.
    m_cSource.ePlayAnswer = EProgramPlay::Played;
    // Set before the play, so the list reload that follows a Played answer finds this file.
    m_cSource.vFiles = {{1, 0, 10, "/m/a/", "film.rmvb"}};
    m_pDrawer->fn_vOnActivated(VOD_LIST_ID, 1, 0);
    EXPECT_EQ(m_cDialogs.vNotices.size(), 2u);
    // The file shows at row 1, directly under the group title.
    m_pDrawer->fn_pVodList()->fn_vOpenGroup(0);
    EXPECT_EQ(rowsOf(m_pDrawer->fn_pVodList()).at(1), "film.rmvb");
}

TEST_F(ChannelLists, DoubleClickOnAnItemRowReportsItsGroupAndNumber) {
    m_pDrawer->fn_vRefresh();
    CChannelListBox* live = m_pDrawer->fn_pLiveList();
    live->fn_vOpenGroup(0);
    std::vector<ChannelRow> reported;
    // The signal carries (control, group, item), and this lambda ignores the control.
    QObject::connect(live, &CChannelListBox::entryActivated, [&reported](int, int group, int item) {
        reported.push_back({group, item});
    });
    // With group 0 open, the rows are title, first channel, second channel. Row 2 reports {0, 1},
    // row 0 reports the title as {0, -1}, and row 7 reports nothing.
    live->fn_vActivateRow(2);
    live->fn_vActivateRow(0);
    live->fn_vActivateRow(7); // no such row
    EXPECT_EQ(reported, (std::vector<ChannelRow>{{0, 1}, {0, -1}}));
    // Only the item row reached the source. Activating the title played nothing.
    EXPECT_EQ(m_cSource.vCalls, std::vector<std::string>{"PlayLiveChannel 二台 8"});
}

TEST_F(ChannelLists, OpenGroupAndSelectionSurviveARefreshWhileTheyExist) {
    m_pDrawer->fn_vRefresh();
    CChannelListBox* vod = m_pDrawer->fn_pVodList();
    // Group 2 is the second category, so after it opens the rows are current torrent, first
    // category, second category, and 晚会 at row 3.
    vod->fn_vOpenGroup(2);
    vod->setCurrentRow(3); // 晚会
    m_cSource.vVod[1].vPrograms.push_back(program("新片", 4));
    m_pDrawer->fn_vRefresh();
    EXPECT_EQ(vod->fn_nOpenGroup(), std::optional<int>(2));
    // The open group keeps its program added before the refresh, and row 3 still holds the same
    // entry.
    EXPECT_EQ(rowsOf(vod), QStringList({"当前种子中的节目", "电影", "综艺", "晚会", "新片"}));
    EXPECT_EQ(vod->currentRow(), 3);
    // Removing the last category removes group 2, so no group is open and no item rows remain.
    m_cSource.vVod.pop_back();
    m_pDrawer->fn_vRefresh();
    EXPECT_EQ(vod->fn_nOpenGroup(), std::nullopt);
    EXPECT_EQ(rowsOf(vod), QStringList({"当前种子中的节目", "电影"}));
}

TEST_F(ChannelLists, ATitleOpensItsSectionAndHidesTheOpenOne) {
    m_pDrawer->show();
    EXPECT_EQ(m_pDrawer->fn_eOpenSection(), EDrawerSection::OnDemand);
    const char* titles[] = {"云雀点播", "云雀直播", "本地硬盘"};
    // Titles follow the EDrawerSection values 0, 1 and 2, in the order of the cast in this loop.
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(m_pDrawer->fn_pSectionButton(static_cast<EDrawerSection>(s))->text(),
                  QString::fromUtf8(titles[s]));
    // Clicking a title makes its section the open one and hides the widget of the section that was
    // open.
    m_pDrawer->fn_pSectionButton(EDrawerSection::Live)->click();
    EXPECT_EQ(m_pDrawer->fn_eOpenSection(), EDrawerSection::Live);
    EXPECT_TRUE(m_pDrawer->fn_pLiveList()->isVisible());
    EXPECT_FALSE(m_pDrawer->fn_pVodList()->isVisible());
    m_pDrawer->fn_pSectionButton(EDrawerSection::LocalDisk)->click();
    // The local-disk section is the label given to the drawer at construction.
    EXPECT_TRUE(m_pLocalDisk->isVisible());
    EXPECT_FALSE(m_pDrawer->fn_pLiveList()->isVisible());
    // Showing the drawer refreshed the lists.
    EXPECT_EQ(rowsOf(m_pDrawer->fn_pLiveList()), QStringList({"卫视"}));
    // Without a local search section there is no such title.
    CChannelDrawer lists(m_cSource, m_cDialogs, nullptr);
    // A drawer built with a null label has no local-disk button, and opening that section is
    // ignored, leaving on-demand open.
    EXPECT_EQ(lists.fn_pSectionButton(EDrawerSection::LocalDisk), nullptr);
    lists.fn_vOpenSection(EDrawerSection::LocalDisk);
    EXPECT_EQ(lists.fn_eOpenSection(), EDrawerSection::OnDemand);
}
} // namespace
