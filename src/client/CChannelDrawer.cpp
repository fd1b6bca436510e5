/*
 * Builds the channel drawer: an accordion of the VOD list, the live list and an optional
 * local-disk widget, with one section open at a time. Each show refreshes the lists from the
 * channel source and caches them. Activations index into those cached vectors, so the rows map to
 * what was last displayed. A chosen entry is played through the source, and a refused on-demand
 * program is reported through the dialogs.
 */
#include "CChannelDrawer.h"

#include "TextFormat.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace {
// A group keeps the category's title and one name per program, in the same order, so item indexes
// match vPrograms.
ChannelGroup groupOf(const ProgramCategory& category) {
    ChannelGroup group{category.sName, {}};
    group.vItems.reserve(category.vPrograms.size());
    for (const ListedProgram& program : category.vPrograms)
        group.vItems.emplace_back(fn_sProgramName(program.cRecord));
    return group;
}

// Returns a pointer to element n, or null when n is negative or past the end.
template <typename T> const T* at(const std::vector<T>& list, int n) {
    return n >= 0 && n < static_cast<int>(list.size()) ? &list[static_cast<size_t>(n)] : nullptr;
}
} // namespace

CChannelDrawer::CChannelDrawer(CIntfChannelSource& source, CIntfClientDialogs& dialogs,
                               QWidget* localDisk, QWidget* parent)
    : QWidget(parent), m_rSource(source), m_rDialogs(dialogs),
      m_pVod(new CChannelListBox(VOD_LIST_ID, this)),
      m_pLive(new CChannelListBox(LIVE_LIST_ID, this)) {
    setObjectName("channelDrawer");
    // Before the first refresh the live list holds one numbered channel group.
    m_pLive->fn_vSetGroups({{fn_sFormat("第%d频道", 1), {}}});
    m_pVod->fn_vSetGroups({{CURRENT_TASK_GROUP_TITLE, {}}});
    // The local-disk widget is reparented into the drawer; a null one means there is no third
    // section.
    if (localDisk)
        localDisk->setParent(this);
    // The order must match the EDrawerSection values and DRAWER_SECTION_TITLES.
    m_aSections = {m_pVod, m_pLive, localDisk};

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (int s = 0; s < DRAWER_SECTION_COUNT; ++s) {
        // An absent section gets no title button, and fn_vOpenSection skips it.
        if (!m_aSections[size_t(s)])
            continue; // no local search section
        auto* title = new QPushButton(QString::fromUtf8(DRAWER_SECTION_TITLES[size_t(s)]), this);
        title->setCheckable(true);
        title->setFocusPolicy(Qt::NoFocus);
        connect(title, &QPushButton::clicked, this,
                [this, s] { fn_vOpenSection(static_cast<EDrawerSection>(s)); });
        m_aTitles[size_t(s)] = title;
        layout->addWidget(title);
        layout->addWidget(m_aSections[size_t(s)], 1);
    }
    for (CChannelListBox* list : {m_pVod, m_pLive})
        connect(list, &CChannelListBox::entryActivated, this, &CChannelDrawer::fn_vOnActivated);
    fn_vOpenSection(EDrawerSection::OnDemand);
}

void CChannelDrawer::fn_vOpenSection(EDrawerSection section) {
    // Asking for an absent section is ignored and the open section stays.
    if (!m_aSections[static_cast<size_t>(section)])
        return;
    m_eOpen = section;
    for (int s = 0; s < DRAWER_SECTION_COUNT; ++s) {
        if (!m_aSections[size_t(s)])
            continue;
        const bool open = s == static_cast<int>(section);
        // Exactly the chosen section is shown, and its title is checked.
        m_aSections[size_t(s)]->setVisible(open);
        m_aTitles[size_t(s)]->setChecked(open);
    }
}

void CChannelDrawer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fn_vRefresh();
}

void CChannelDrawer::fn_vRefresh() {
    // The results are cached so that the indexes in fn_vOnActivated refer to the same lists the
    // user sees.
    m_vFiles = m_rSource.fn_vCurrentTaskFiles();
    m_rSource.GetProgramLists(m_vVodLists, m_vLiveLists);

    // VOD group 0 is always the current task, even when empty, so program categories start at
    // group 1.
    std::vector<ChannelGroup> vod{{CURRENT_TASK_GROUP_TITLE, {}}};
    for (const PlayableFileRecord& file : m_vFiles)
        vod[0].vItems.push_back(std::filesystem::path(file.sName).filename().string());
    if (m_vVodLists.empty())
        vod.push_back({LISTS_PENDING_TITLE, {}});
    for (const ProgramCategory& category : m_vVodLists)
        vod.push_back(groupOf(category));
    m_pVod->fn_vSetGroups(std::move(vod));

    std::vector<ChannelGroup> live;
    for (const ProgramCategory& group : m_vLiveLists)
        live.push_back(groupOf(group));
    // The live list has no current-task group, so its group indexes map directly to m_vLiveLists.
    if (live.empty())
        live.push_back({LISTS_PENDING_TITLE, {}});
    m_pLive->fn_vSetGroups(std::move(live));
}

void CChannelDrawer::fn_vOnActivated(int controlId, int group, int item) {
    if (item < 0)
        return; // title rows only open and close their group
    if (controlId == LIVE_LIST_ID) {
        const ProgramCategory* channels = at(m_vLiveLists, group);
        const ListedProgram* channel = channels ? at(channels->vPrograms, item) : nullptr;
        if (!channel)
            return;
        std::array<uint8_t, 20> hash{};
        std::copy(std::begin(channel->cRecord.aId), std::end(channel->cRecord.aId), hash.begin());
        m_rSource.PlayLiveChannel(hash, std::string(fn_sProgramName(channel->cRecord)));
        return;
    }
    if (controlId != VOD_LIST_ID)
        return;
    // Items of group 0 are indexes into m_vFiles.
    if (group == 0) {
        if (const PlayableFileRecord* file = at(m_vFiles, item))
            m_rSource.PlayTaskFile(*file);
        return;
    }
    // The VOD group index is reduced by one to skip the current-task group; a stale or placeholder
    // row yields null and counts as a failure.
    const ProgramCategory* category = at(m_vVodLists, group - 1);
    const ListedProgram* program = category ? at(category->vPrograms, item) : nullptr;
    const EProgramPlay played = program ? m_rSource.PlayProgram(*program) : EProgramPlay::Failed;
    // After Played the lists are refreshed; FetchStarted changes nothing here; Failed tells the
    // user the download was refused.
    if (played == EProgramPlay::Played)
        fn_vRefresh();
    else if (played == EProgramPlay::Failed)
        m_rDialogs.fn_vNotify(DOWNLOAD_REFUSED_TEXT);
}
