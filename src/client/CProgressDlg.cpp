/*
 * Builds the transfers page and keeps its two lists in step with the task table. The constructor
 * puts the side column (category list, category tree, console) and a vertical splitter of task and
 * peer lists into a horizontal splitter, then adds the bottom button band and the context menu,
 * and wires the signals. m_vRows maps each task-list row to a task number and is rebuilt on every
 * task refresh, while m_nSelected and m_nPeerTask hold task numbers, not rows. m_bRefreshing makes
 * the selection and category handlers ignore changes the code makes itself. Each action calls the
 * task table and then refreshes.
 */
#include "CProgressDlg.h"

#include "CProgressCellDelegate.h"
#include "CTransferDialogs.h"
#include "CVODConsole.h"
#include "OpenTorrentNotice.h"
#include "PublishFolder.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int BUTTON_SIZE = 40;
constexpr int BOTTOM_BAND = 62;
constexpr int CONSOLE_HEIGHT = 200;
constexpr int SIDE_WIDTH = 200;
const char* const SPLITTER_STYLE = "QSplitter::handle { background: rgb(82, 86, 200); }";

// Read-only table with single whole-row selection and no row numbers; the refresh code adds the
// rows.
QTableWidget* makeList(QWidget* parent, const char* name, int columns) {
    auto* list = new QTableWidget(0, columns, parent);
    list->setObjectName(name);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->verticalHeader()->hide();
    list->setWordWrap(false);
    return list;
}

// Sets the row's texts, making the items that are missing and touching only
// the cells that changed.
template <typename Cells> void setRow(QTableWidget* list, int row, const Cells& cells) {
    for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
        const QString text = QString::fromStdString(cells[static_cast<size_t>(c)]);
        QTableWidgetItem* item = list->item(row, c);
        if (!item) {
            item = new QTableWidgetItem(text);
            list->setItem(row, c, item);
        } else if (item->text() != text) {
            item->setText(text);
        }
    }
}

// Maps rows beyond the category count, and the -1 a control reports when it has no current row, to
// None.
ETaskCategory categoryAt(int row) {
    return row >= 0 && row < TASK_CATEGORY_COUNT ? static_cast<ETaskCategory>(row)
                                                 : ETaskCategory::None;
}

// Indexed by ETransferButton's values, so the order must follow the enum: open, publish, start,
// stop, delete.
constexpr QStyle::StandardPixmap BUTTON_ICONS[TRANSFER_BUTTON_COUNT] = {
    QStyle::SP_DialogOpenButton, QStyle::SP_DirOpenIcon, QStyle::SP_MediaPlay,
    QStyle::SP_MediaPause, QStyle::SP_TrashIcon};
} // namespace

// When `questions` is null the page makes and owns a CTransferDialogs and m_rQuestions refers to
// it. This works because m_pOwnQuestions is declared, and so initialised, before m_rQuestions.
CProgressDlg::CProgressDlg(CIntfTaskTable& tasks, CIntfClientDialogs& dialogs,
                           LarkspurSettings& settings, CModuleVarRegistry& registry,
                           QWidget* parent, CIntfTransferDialogs* questions)
    : QWidget(parent), m_rTasks(tasks), m_rDialogs(dialogs),
      m_pOwnQuestions(questions ? nullptr : std::make_unique<CTransferDialogs>(this)),
      m_rQuestions(questions ? *questions : *m_pOwnQuestions) {
    setObjectName("transfersPage");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(0);

    m_pSideSplitter = new QSplitter(Qt::Horizontal, this);
    m_pSideSplitter->setObjectName("transfersSplitter");
    m_pSideSplitter->setStyleSheet(SPLITTER_STYLE);
    m_pSideSplitter->setHandleWidth(3);
    m_pSideSplitter->setChildrenCollapsible(false);

    auto* side = new QWidget(m_pSideSplitter);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    m_pCategories = new QListWidget(side);
    m_pCategories->setObjectName("taskCategories");
    for (const char* text : TASK_CATEGORY_TEXTS)
        m_pCategories->addItem(QString::fromUtf8(text));
    // Fixed to the height of the category rows plus 6 pixels, so the list shows every category and
    // the tree below takes the rest.
    m_pCategories->setFixedHeight(m_pCategories->sizeHintForRow(0) * TASK_CATEGORY_COUNT + 6);
    m_pTree = new QTreeWidget(side);
    m_pTree->setObjectName("taskCategoryTree");
    m_pTree->setHeaderHidden(true);
    // The tree repeats the categories: text 0 is the root, and texts 1 and 2 are its children,
    // which matches the child-index-plus-one mapping used by the tree handler and by
    // fn_vSelectCategory.
    auto* all = new QTreeWidgetItem(m_pTree, {QString::fromUtf8(TASK_CATEGORY_TEXTS[0])});
    new QTreeWidgetItem(all, {QString::fromUtf8(TASK_CATEGORY_TEXTS[1])});
    new QTreeWidgetItem(all, {QString::fromUtf8(TASK_CATEGORY_TEXTS[2])});
    m_pTree->expandAll();
    m_pConsole = new CVODConsole(settings, registry, side);
    m_pConsole->setFixedSize(SIDE_WIDTH, CONSOLE_HEIGHT);
    sideLayout->addWidget(m_pCategories);
    sideLayout->addWidget(m_pTree, 1);
    sideLayout->addWidget(m_pConsole);
    side->setMinimumWidth(SIDE_WIDTH);

    // Made as the horizontal splitter's second child, after the side widget, so stretch index 1
    // below refers to the lists.
    m_pListSplitter = new QSplitter(Qt::Vertical, m_pSideSplitter);
    m_pListSplitter->setObjectName("transfersListSplitter");
    m_pListSplitter->setStyleSheet(SPLITTER_STYLE);
    m_pListSplitter->setHandleWidth(3);
    m_pListSplitter->setChildrenCollapsible(false);
    m_pTasks = makeList(m_pListSplitter, "taskList", TASK_COLUMN_COUNT);
    m_pPeers = makeList(m_pListSplitter, "peerList", PEER_COLUMN_COUNT);
    for (int c = 0; c < TASK_COLUMN_COUNT; ++c) {
        m_pTasks->setHorizontalHeaderItem(
            c, new QTableWidgetItem(QString::fromUtf8(TASK_COLUMN_TITLES[size_t(c)])));
        m_pTasks->setColumnWidth(c, TASK_COLUMN_WIDTHS[size_t(c)]);
    }
    for (int c = 0; c < PEER_COLUMN_COUNT; ++c) {
        m_pPeers->setHorizontalHeaderItem(
            c, new QTableWidgetItem(QString::fromUtf8(PEER_COLUMN_TITLES[size_t(c)])));
        m_pPeers->setColumnWidth(c, PEER_COLUMN_WIDTH);
    }
    // Only the PROGRESS column draws a bar, from the PROGRESS_ROLE data that the task refresh sets
    // on that column's item.
    m_pTasks->setItemDelegateForColumn(PROGRESS, new CProgressCellDelegate(m_pTasks));
    m_pTasks->setContextMenuPolicy(Qt::CustomContextMenu);
    // The task and peer lists share height 3 to 2, and only the list side of the horizontal
    // splitter is given a stretch factor.
    m_pListSplitter->setStretchFactor(0, 3);
    m_pListSplitter->setStretchFactor(1, 2);
    m_pSideSplitter->setStretchFactor(1, 1);
    layout->addWidget(m_pSideSplitter, 1);

    auto* band = new QWidget(this);
    band->setFixedHeight(BOTTOM_BAND);
    auto* buttons = new QHBoxLayout(band);
    // The bottom margin is 62 - 40 - 4 = 18, so 4 + 40 + 18 fills the 62-pixel band with the
    // buttons at its top.
    buttons->setContentsMargins(6, 4, 6, BOTTOM_BAND - BUTTON_SIZE - 4);
    buttons->setSpacing(4);
    for (int b = 0; b < TRANSFER_BUTTON_COUNT; ++b) {
        auto* button = new QPushButton(band);
        button->setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
        button->setToolTip(QString::fromUtf8(TRANSFER_BUTTON_TIPS[size_t(b)]));
        button->setIcon(style()->standardIcon(BUTTON_ICONS[b]));
        button->setIconSize(QSize(24, 24));
        buttons->addWidget(button);
        m_aButtons[size_t(b)] = button;
        // The index is captured by value, and the cast depends on the buttons being made in
        // ETransferButton order.
        connect(button, &QPushButton::clicked, this,
                [this, b] { fn_vPressButton(static_cast<ETransferButton>(b)); });
    }
    buttons->addStretch();
    layout->addWidget(band);
    fn_vBuildMenu();

    // fn_vSelectCategory sets both controls itself; m_bRefreshing drops the signals this raises,
    // so the method is not called again.
    connect(m_pCategories, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_bRefreshing)
            fn_vSelectCategory(categoryAt(row));
    });
    connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (m_bRefreshing || !item)
            return;
        // A child maps to its index plus one (first child 1, second 2); the root maps to row 0.
        const int row = item->parent() ? item->parent()->indexOfChild(item) + 1 : 0;
        fn_vSelectCategory(categoryAt(row));
    });
    connect(m_pTasks, &QTableWidget::cellClicked, this, &CProgressDlg::fn_vOnTaskCellClicked);
    connect(m_pTasks, &QTableWidget::itemSelectionChanged, this,
            &CProgressDlg::fn_vOnSelectionChanged);
    // rowAt gives -1 over empty space below the rows, so the menu opens only over a row.
    connect(m_pTasks, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int row = m_pTasks->rowAt(at.y());
        if (row >= 0)
            fn_vOpenContextMenu(row, m_pTasks->viewport()->mapToGlobal(at));
    });
}

CProgressDlg::~CProgressDlg() = default;

// Each action is stored at its command's index for fn_pMenuAction; fn_vUpdateMenu later enables or
// disables only the four download and publish actions.
void CProgressDlg::fn_vBuildMenu() {
    m_pMenu = new QMenu("右键菜单", this);
    auto add = [this](ETaskMenuCommand command, const char* text) {
        QAction* action = m_pMenu->addAction(QString::fromUtf8(text));
        connect(action, &QAction::triggered, this,
                [this, command] { fn_vRunMenuCommand(command); });
        m_aMenuActions[static_cast<size_t>(command)] = action;
    };
    add(ETaskMenuCommand::Play, "播放");
    m_pMenu->addSeparator();
    add(ETaskMenuCommand::Download, "下载");
    add(ETaskMenuCommand::StopDownload, "停止下载");
    m_pMenu->addSeparator();
    add(ETaskMenuCommand::Publish, "发布");
    add(ETaskMenuCommand::StopPublish, "停止发布");
    m_pMenu->addSeparator();
    add(ETaskMenuCommand::Delete, "删除");
}

QAction* CProgressDlg::fn_pMenuAction(ETaskMenuCommand command) const {
    return m_aMenuActions[static_cast<size_t>(command)];
}

// With the one-second tick, counters 0, 5, 10 and so on refresh, so both lists update every five
// seconds.
void CProgressDlg::fn_vOnTick(uint32_t counter) {
    if (counter % TRANSFER_REFRESH_TICKS == 0)
        fn_vRefreshLists();
}

void CProgressDlg::fn_vRefreshLists() {
    fn_vRefreshTaskList();
    fn_vRefreshPeerList();
}

// Returns a task only when the row is in m_vRows and its task is still in the table, so a list
// built before the table shrank yields nothing instead of an index that is no longer valid.
std::optional<size_t> CProgressDlg::fn_nTaskOfRow(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= m_vRows.size())
        return std::nullopt;
    const size_t task = m_vRows[static_cast<size_t>(row)];
    if (task >= m_rTasks.fn_nTaskCount())
        return std::nullopt;
    return task;
}

// The selection is remembered as a row position, not a task, so after the rebuild the same
// position is selected again even if another task now fills it.
void CProgressDlg::fn_vRefreshTaskList() {
    const QList<QTableWidgetItem*> selected = m_pTasks->selectedItems();
    const int selectedRow = selected.isEmpty() ? -1 : selected.front()->row();
    // Selection signals raised by the rebuild, selectRow and clearSelection are ignored while this
    // flag is set; fn_vOnSelectionChanged then runs once at the end.
    m_bRefreshing = true;
    m_pTasks->setUpdatesEnabled(false);
    m_vRows = fn_vCategoryTasks(m_rTasks, m_eCategory);
    // A list of the bridge that names a task it no longer has is cut short.
    std::erase_if(m_vRows, [this](size_t n) { return n >= m_rTasks.fn_nTaskCount(); });
    // Shrinking the row count drops the removed rows' items; setRow reuses the items of the rows
    // that remain.
    m_pTasks->setRowCount(static_cast<int>(m_vRows.size()));
    for (int r = 0; r < static_cast<int>(m_vRows.size()); ++r) {
        const BridgeTask& task = m_rTasks.fn_rTask(m_vRows[static_cast<size_t>(r)]);
        setRow(m_pTasks, r, fn_aTaskCells(task));
        // This lookup and the tool-tip loop depend on fn_aTaskCells filling every one of the
        // TASK_COLUMN_COUNT columns, because item() returns null for a cell that has no item.
        m_pTasks->item(r, PROGRESS)->setData(PROGRESS_ROLE, double(task.cStats.fProgress));
        // Every cell of the row shows the same time-left text as its tool tip.
        const QString tip = QString::fromStdString(fn_sTimeLeftText(task));
        for (int c = 0; c < TASK_COLUMN_COUNT; ++c)
            m_pTasks->item(r, c)->setToolTip(tip);
    }
    // If row 3 was selected and only 2 rows remain, the selection is cleared and m_nSelected
    // becomes empty.
    if (selectedRow >= 0 && selectedRow < m_pTasks->rowCount())
        m_pTasks->selectRow(selectedRow);
    else
        m_pTasks->clearSelection();
    m_pTasks->setUpdatesEnabled(true);
    m_bRefreshing = false;
    fn_vOnSelectionChanged();
}

// A given task replaces the remembered one; with no argument, the last shown task is used again.
void CProgressDlg::fn_vRefreshPeerList(std::optional<size_t> task) {
    if (task)
        m_nPeerTask = task;
    // The list empties when no task is remembered, when its number is out of range or when the
    // task is not running. The task number is kept, so a later refresh shows its peers again if
    // the task runs.
    const bool shown = m_nPeerTask && *m_nPeerTask < m_rTasks.fn_nTaskCount() &&
                       fn_bTaskRunning(m_rTasks.fn_rTask(*m_nPeerTask).eState);
    if (!shown) {
        m_pPeers->setRowCount(0);
        return;
    }
    const auto& peers = m_rTasks.fn_rTask(*m_nPeerTask).cStats.mNeighbours;
    // The row count is set first, so setRow fills exactly one row for each neighbour and any rows
    // beyond that are dropped.
    m_pPeers->setRowCount(static_cast<int>(peers.size()));
    int row = 0;
    for (const auto& [address, peer] : peers)
        setRow(m_pPeers, row++, fn_aPeerCells(address, peer));
}

void CProgressDlg::fn_vSelectCategory(ETaskCategory category) {
    m_eCategory = category;
    m_bRefreshing = true;
    // None leaves no tree item current; All selects the root, and every other category selects the
    // root's child at row - 1, the reverse of the tree handler's mapping.
    const int row = static_cast<int>(category);
    if (m_pCategories->currentRow() != row)
        m_pCategories->setCurrentRow(row);
    QTreeWidgetItem* all = m_pTree->topLevelItem(0);
    QTreeWidgetItem* item = category == ETaskCategory::None  ? nullptr
                            : category == ETaskCategory::All ? all
                                                             : all->child(row - 1);
    if (m_pTree->currentItem() != item)
        m_pTree->setCurrentItem(item);
    m_bRefreshing = false;
    // Clearing the selection first stops the refresh from selecting the old row position again in
    // the new category; forgetting the peer task then empties the peer list.
    m_pTasks->clearSelection();
    fn_vRefreshTaskList();
    m_nPeerTask.reset();
    fn_vRefreshPeerList();
}

void CProgressDlg::fn_vOnSelectionChanged() {
    // Skipped during a refresh; fn_vRefreshTaskList calls it once afterwards, so m_nSelected
    // matches the final selection.
    if (m_bRefreshing)
        return;
    const QList<QTableWidgetItem*> selected = m_pTasks->selectedItems();
    // Only the first selected item counts; a row whose task is gone leaves no task selected.
    m_nSelected = selected.isEmpty() ? std::nullopt : fn_nTaskOfRow(selected.front()->row());
}

void CProgressDlg::fn_vPressButton(ETransferButton button) {
    switch (button) {
    case ETransferButton::OpenTorrent:
        fn_vOpenTorrent();
        return;
    case ETransferButton::PublishFolder:
        fn_vPublishFolder();
        return;
    case ETransferButton::StartAll:
        fn_vBulk(EBulkCommand::StartAll);
        return;
    case ETransferButton::StopAll:
        fn_vBulk(EBulkCommand::StopAll);
        return;
    case ETransferButton::DeleteAll:
        fn_vBulk(EBulkCommand::DeleteAll);
        return;
    }
}

void CProgressDlg::fn_vOpenTorrent() {
    // Nothing happens if the file choice is cancelled. Otherwise the table opens the file, and its
    // result is turned into a notice and shown as a notification before the refresh.
    const std::optional<std::string> path = m_rQuestions.fn_oChooseTorrentFile();
    if (!path)
        return;
    m_rDialogs.fn_vNotify(fn_sOpenTorrentNotice(m_rTasks.OpenTorrentFile(*path)));
    fn_vRefreshLists();
}

void CProgressDlg::fn_vPublishFolder() {
    const std::optional<std::string> folder = m_rDialogs.fn_oChooseFolder(PUBLISH_FOLDER_TITLE);
    if (!folder)
        return;
    // The folder is published through fn_nPublishFolder, which can ask questions, and the number
    // of items published is shown as a notification.
    const int published = fn_nPublishFolder(*folder, m_rTasks, m_rQuestions);
    m_rDialogs.fn_vNotify(fn_sPublishedCountText(published));
    fn_vRefreshLists();
}

void CProgressDlg::fn_vBulk(EBulkCommand command) {
    // Without a category no bulk action runs. Start and stop ask Yes/No and continue only on Yes;
    // delete asks Yes/No/Cancel, where Yes also removes files and No removes the tasks only.
    if (m_eCategory == ETaskCategory::None)
        return;
    const BulkQuestion question = fn_cBulkQuestion(command, m_eCategory);
    const EBoxButtons buttons =
        command == EBulkCommand::DeleteAll ? EBoxButtons::YesNoCancel : EBoxButtons::YesNo;
    const EBoxAnswer answer = m_rQuestions.fn_eAsk(question.sText, question.sTitle, buttons);
    if (answer == EBoxAnswer::Cancel ||
        (command != EBulkCommand::DeleteAll && answer != EBoxAnswer::Yes))
        return;
    const bool withFiles = answer == EBoxAnswer::Yes;
    if (command == EBulkCommand::DeleteAll) {
        switch (m_eCategory) {
        case ETaskCategory::Downloads:
            m_rTasks.DeleteAllDownloads(withFiles);
            break;
        case ETaskCategory::Publications:
            m_rTasks.DeleteAllPublishing(withFiles);
            break;
        default:
            m_rTasks.DeleteAll(withFiles);
            break;
        }
    } else {
        const bool start = command == EBulkCommand::StartAll;
        // A copy: the operations refresh the page, which rebuilds the rows.
        const std::vector<size_t> tasks = fn_vCategoryTasks(m_rTasks, m_eCategory);
        for (size_t n : tasks) {
            // Task numbers the table no longer has are skipped, since each operation can change
            // the table.
            if (n >= m_rTasks.fn_nTaskCount())
                continue;
            // Downloads changes only downloading and Publications only publishing; any other
            // category changes both for each task.
            if (m_eCategory != ETaskCategory::Publications)
                start ? m_rTasks.StartDownload(n) : m_rTasks.StopDownload(n);
            if (m_eCategory != ETaskCategory::Downloads)
                start ? m_rTasks.StartPublish(n) : m_rTasks.StopPublish(n);
        }
    }
    fn_vRefreshLists();
}

void CProgressDlg::fn_vOnTaskCellClicked(int row, int column) {
    // A click in PLAY plays the task, and a click in STATE switches a download or a publication
    // between running and stopped. A click in any column of a valid row also shows that task's
    // peers.
    const std::optional<size_t> task = fn_nTaskOfRow(row);
    if (!task)
        return;
    if (column == PLAY) {
        m_rTasks.PlayTask(*task);
        fn_vRefreshTaskList();
    } else if (column == STATE) {
        switch (m_rTasks.fn_rTask(*task).eState) {
        case TaskState::Downloading:
            m_rTasks.StopDownload(*task);
            break;
        case TaskState::DownloadStopped:
            m_rTasks.StartDownload(*task);
            break;
        case TaskState::Publishing:
            m_rTasks.StopPublish(*task);
            break;
        case TaskState::PublishStopped:
            m_rTasks.StartPublish(*task);
            break;
        }
        fn_vRefreshTaskList();
    }
    fn_vRefreshPeerList(task);
}

void CProgressDlg::fn_vUpdateMenu() {
    // The flags come from the selected task's state; with no selection a value-initialised
    // TaskMenuState is used.
    const TaskMenuState state =
        m_nSelected ? fn_cTaskMenuState(m_rTasks.fn_rTask(*m_nSelected).eState) : TaskMenuState{};
    fn_pMenuAction(ETaskMenuCommand::Download)->setEnabled(state.bDownload);
    fn_pMenuAction(ETaskMenuCommand::StopDownload)->setEnabled(state.bStopDownload);
    fn_pMenuAction(ETaskMenuCommand::Publish)->setEnabled(state.bPublish);
    fn_pMenuAction(ETaskMenuCommand::StopPublish)->setEnabled(state.bStopPublish);
}

void CProgressDlg::fn_vOpenContextMenu(int row, const QPoint& globalAt) {
    // selectRow raises itemSelectionChanged, which updates m_nSelected before the check below; if
    // the row's task is gone, no menu opens.
    m_pTasks->selectRow(row);
    if (!m_nSelected)
        return;
    fn_vUpdateMenu();
    m_pMenu->popup(globalAt);
}

void CProgressDlg::fn_vRunMenuCommand(ETaskMenuCommand command) {
    // The task number is checked again because the table may have changed since the menu opened.
    // For Delete, Yes removes the files as well, No removes the task only, and Cancel returns
    // before any refresh.
    if (!m_nSelected || *m_nSelected >= m_rTasks.fn_nTaskCount())
        return;
    const size_t task = *m_nSelected;
    switch (command) {
    case ETaskMenuCommand::Play:
        m_rTasks.PlayTask(task);
        break;
    case ETaskMenuCommand::Download:
        m_rTasks.StartDownload(task);
        break;
    case ETaskMenuCommand::StopDownload:
        m_rTasks.StopDownload(task);
        break;
    case ETaskMenuCommand::Publish:
        m_rTasks.StartPublish(task);
        break;
    case ETaskMenuCommand::StopPublish:
        m_rTasks.StopPublish(task);
        break;
    case ETaskMenuCommand::Delete: {
        const EBoxAnswer answer =
            m_rQuestions.fn_eAsk(DELETE_TASK_TEXT, DELETE_TASK_TITLE, EBoxButtons::YesNoCancel);
        if (answer == EBoxAnswer::Cancel)
            return;
        m_rTasks.DeleteTask(task, answer == EBoxAnswer::Yes);
        break;
    }
    }
    fn_vRefreshLists();
}
