/*
 * Walks through the panel's pages without a user when the environment variable named by
 * PAGES_TOUR_VARIABLE holds a folder. A repeating timer steps a small state machine: it starts the
 * first listed on-demand program, waits until the player has reported playing for enough steps in
 * a row, then shows each page on one step and saves a screen picture of it on the next. After each
 * saved picture it prints the page's rows or strip text on the diagnostics. It needs the panel's
 * channel drawer and player page, which fn_pFromEnvironment checks before making it.
 */
#include "CPagesTour.h"

#include "CADWnd.h"
#include "CChannelDrawer.h"
#include "CChannelListBox.h"
#include "CModule_UI_ClientDlg.h"
#include "COpalPlayer.h"
#include "CPlayerDlg.h"
#include "CProgressDlg.h"
#include "CSettingDlg.h"
#include "Diagnostics.h"
#include "ScreenPicture.h"

#include <QTableWidget>

#include <array>
#include <cstdlib>
#include <utility>

namespace {
struct TourPage {
    PanelPage ePage;
    const char* sName;
};
// The array index is the m_nPage value. The name goes into the file name, for example
// client_page_home.png.
constexpr std::array<TourPage, CLIENT_PAGE_COUNT> TOUR_PAGES = {{
    {PanelPage::Home, "home"},
    {PanelPage::Player, "player"},
    {PanelPage::Transfers, "transfers"},
    {PanelPage::Settings, "settings"},
}};

// Prints one diagnostic line per row, with the cells joined by " | " and missing items shown as
// empty cells.
void printTableRows(const char* page, const QTableWidget* table) {
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem* item = table->item(row, column);
            cells << (item ? item->text() : QString());
        }
        fn_vPrintDiag(DIAG_FRONT_END, "tour row %s %s\n", page,
                      qPrintable(cells.join(QStringLiteral(" | "))));
    }
}
} // namespace

std::unique_ptr<CPagesTour> CPagesTour::fn_pFromEnvironment(CModule_UI_ClientDlg& panel) {
    const char* folder = std::getenv(PAGES_TOUR_VARIABLE);
    // An unset or empty variable, or a panel without a drawer or player page, means there is no
    // tour.
    if (!folder || !*folder || !panel.fn_pChannelDrawer() || !panel.fn_pPlayerPage())
        return nullptr;
    return std::make_unique<CPagesTour>(panel, QString::fromLocal8Bit(folder));
}

CPagesTour::CPagesTour(CModule_UI_ClientDlg& panel, QString folder)
    : m_rPanel(panel), m_sFolder(std::move(folder)) {
    m_cStep.setInterval(PAGES_TOUR_STEP_MS);
    connect(&m_cStep, &QTimer::timeout, this, &CPagesTour::fn_vStep);
    m_cStep.start();
}

void CPagesTour::fn_vStep() {
    // Each timer step performs one action of the current state; Done stops the timer.
    switch (m_eTour) {
    case ETour::FindingProgram:
        fn_vFindProgram();
        return;
    case ETour::WaitingToPlay:
        fn_vWaitToPlay();
        return;
    case ETour::ShowingPage:
        fn_vShowOrShoot();
        return;
    case ETour::Done:
        m_cStep.stop();
        return;
    }
}

// When no group with items shows its first item as a row, the state stays FindingProgram and the
// next step tries again.
void CPagesTour::fn_vFindProgram() {
    m_rPanel.fn_vShowPage(PanelPage::Player);
    CChannelDrawer* drawer = m_rPanel.fn_pChannelDrawer();
    drawer->fn_vOpenSection(EDrawerSection::OnDemand);
    drawer->fn_vRefresh();
    CChannelListBox* list = drawer->fn_pVodList();
    // Group 0 holds the files of the current task; the listed programs follow.
    const auto& groups = list->fn_vGroups();
    for (int group = 1; group < static_cast<int>(groups.size()); ++group) {
        if (groups[size_t(group)].vItems.empty())
            continue;
        list->fn_vOpenGroup(group);
        for (int row = 0; row < list->count(); ++row) {
            // The row sought is the one showing item 0 of the group that was just opened.
            if (list->fn_cRowAt(row) != ChannelRow{group, 0})
                continue;
            fn_vPrintDiag(DIAG_FRONT_END, "tour plays %s\n",
                          groups[size_t(group)].vItems.front().c_str());
            // The state moves on before the row is activated, so the next step starts waiting for
            // playback.
            m_eTour = ETour::WaitingToPlay;
            list->fn_vActivateRow(row);
            return;
        }
    }
}

void CPagesTour::fn_vWaitToPlay() {
    const bool playing = m_rPanel.fn_pPlayerPage()->fn_pPlayer()->fn_cModel().fn_bPlaying();
    // A step without playback resets the count. With a threshold of 3, playing, playing, stopped,
    // playing leaves the count at 1.
    m_nPlayingSteps = playing ? m_nPlayingSteps + 1 : 0;
    if (m_nPlayingSteps >= PAGES_TOUR_PLAYING_STEPS)
        m_eTour = ETour::ShowingPage;
}

void CPagesTour::fn_vShowOrShoot() {
    // Reached on the step after the last page's picture.
    if (m_nPage >= CLIENT_PAGE_COUNT) {
        fn_vPrintDiag(DIAG_FRONT_END, "tour done\n");
        m_eTour = ETour::Done;
        return;
    }
    // Each page takes two steps: one shows it, and the next, after it has been painted, saves its
    // picture and moves m_nPage on.
    if (m_bPageShown) {
        fn_vShoot();
        m_bPageShown = false;
        ++m_nPage;
        return;
    }
    const PanelPage page = TOUR_PAGES[size_t(m_nPage)].ePage;
    // The All category is selected and, when any task is listed, the name cell of the first task
    // is clicked before the page is shown.
    if (page == PanelPage::Transfers) {
        CProgressDlg* transfers = m_rPanel.fn_pTaskPage();
        transfers->fn_vSelectCategory(ETaskCategory::All);
        if (transfers->fn_pTaskList()->rowCount() > 0)
            transfers->fn_vOnTaskCellClicked(0, CProgressDlg::NAME);
    }
    m_rPanel.fn_vShowPage(page);
    m_bPageShown = true; // painted by the next step
}

void CPagesTour::fn_vShoot() {
    const char* name = TOUR_PAGES[size_t(m_nPage)].sName;
    const QString path = m_sFolder + QStringLiteral("/client_page_") + QString::fromUtf8(name) +
                         QStringLiteral(".png");
    // A null image prints "not saved" and no rows, but the caller still moves on to the next page.
    if (fn_cSaveScreen(path).isNull()) {
        fn_vPrintDiag(DIAG_FRONT_END, "tour page %s not saved\n", name);
        return;
    }
    fn_vPrintDiag(DIAG_FRONT_END, "tour page %s %s\n", name, qPrintable(path));
    switch (TOUR_PAGES[size_t(m_nPage)].ePage) {
    case PanelPage::Player: {
        const CChannelListBox* list = m_rPanel.fn_pChannelDrawer()->fn_pVodList();
        for (int row = 0; row < list->count(); ++row)
            fn_vPrintDiag(DIAG_FRONT_END, "tour row %s %s\n", name,
                          qPrintable(list->item(row)->text()));
        return;
    }
    case PanelPage::Transfers:
        printTableRows("transfers", m_rPanel.fn_pTaskPage()->fn_pTaskList());
        printTableRows("peers", m_rPanel.fn_pTaskPage()->fn_pPeerList());
        return;
    case PanelPage::Settings:
        printTableRows(name, m_rPanel.fn_pSettingsPage()->fn_pTable());
        return;
    case PanelPage::Home:
        // The text advertisement strip runs along every page.
        fn_vPrintDiag(DIAG_FRONT_END, "tour strip %s\n",
                      qPrintable(m_rPanel.fn_pAdStrip()->fn_sText()));
        return;
    }
}
