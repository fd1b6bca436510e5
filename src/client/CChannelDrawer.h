// The player page's drawer: three stacked section titles, "云雀点播" (programs on
// demand), "云雀直播" (live channels) and "本地硬盘" (the local media search); the
// open section fills the space between the titles above and below it. The two
// lists are rebuilt from the channel source on every refresh, and a double-click
// on an entry plays it through the source.
#pragma once

#include "CChannelListBox.h"
#include "CIntfChannelSource.h"
#include "CIntfClientDialogs.h"

#include <QWidget>

#include <array>

class QPushButton;
class QVBoxLayout;

inline constexpr int VOD_LIST_ID = 21000;
inline constexpr int LIVE_LIST_ID = 21001;
inline constexpr const char* CURRENT_TASK_GROUP_TITLE = "当前种子中的节目";
inline constexpr const char* LISTS_PENDING_TITLE = "正在获取节目列表...";
inline constexpr const char* DOWNLOAD_REFUSED_TEXT = "无法启动下载";

enum class EDrawerSection {
    OnDemand = 0,
    Live = 1,
    LocalDisk = 2,
};
inline constexpr int DRAWER_SECTION_COUNT = 3;
inline constexpr std::array<const char*, DRAWER_SECTION_COUNT> DRAWER_SECTION_TITLES = {
    "云雀点播", "云雀直播", "本地硬盘"};

class CChannelDrawer : public QWidget {
    Q_OBJECT
public:
    // `localDisk` is the local search section, which the drawer owns; null: the
    // drawer has only the two list sections.
    CChannelDrawer(CIntfChannelSource& source, CIntfClientDialogs& dialogs, QWidget* localDisk,
                   QWidget* parent = nullptr);

    // Copies the program lists and rebuilds both lists.
    void fn_vRefresh();
    void fn_vOpenSection(EDrawerSection section);
    // A list reported a double-click.
    void fn_vOnActivated(int controlId, int group, int item);

    [[nodiscard]] EDrawerSection fn_eOpenSection() const { return m_eOpen; }
    [[nodiscard]] CChannelListBox* fn_pVodList() const { return m_pVod; }
    [[nodiscard]] CChannelListBox* fn_pLiveList() const { return m_pLive; }
    // Null for a section the drawer does not have.
    [[nodiscard]] QPushButton* fn_pSectionButton(EDrawerSection section) const {
        return m_aTitles[static_cast<size_t>(section)];
    }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CIntfChannelSource& m_rSource;
    CIntfClientDialogs& m_rDialogs;
    CChannelListBox* m_pVod;
    CChannelListBox* m_pLive;
    std::array<QWidget*, DRAWER_SECTION_COUNT> m_aSections{};
    std::array<QPushButton*, DRAWER_SECTION_COUNT> m_aTitles{};
    EDrawerSection m_eOpen = EDrawerSection::OnDemand;
    // The copies the lists were built from, which activation reads.
    std::vector<PlayableFileRecord> m_vFiles;
    std::vector<ProgramCategory> m_vVodLists;
    std::vector<ProgramCategory> m_vLiveLists;
};
