// The transfers page ("下载＆共享"): the category selector and tree with the speed
// console below them, the task list and the peer list of the selected task, the
// five buttons along the bottom and the task context menu. Every change goes
// through the task table's operations; the page asks, calls and refreshes.
#pragma once

#include "CIntfClientDialogs.h"
#include "CIntfTaskTable.h"
#include "CIntfTransferDialogs.h"
#include "LarkspurSettings.h"
#include "TransferPageModel.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CModuleVarRegistry;
class CVODConsole;
class QAction;
class QListWidget;
class QMenu;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTreeWidget;

// The buttons along the bottom, left to right.
enum class ETransferButton {
    OpenTorrent = 0,
    PublishFolder = 1,
    StartAll = 2,
    StopAll = 3,
    DeleteAll = 4,
};
inline constexpr int TRANSFER_BUTTON_COUNT = 5;
inline constexpr std::array<const char*, TRANSFER_BUTTON_COUNT> TRANSFER_BUTTON_TIPS = {
    "打开本地种子文件", "发布本地文件", "启动全部", "暂停全部", "删除全部"};

// The context menu's commands.
enum class ETaskMenuCommand {
    Play,
    Download,
    StopDownload,
    Publish,
    StopPublish,
    Delete,
};
inline constexpr int TASK_MENU_COMMAND_COUNT = 6;

// Every 5th tick refreshes both lists.
inline constexpr uint32_t TRANSFER_REFRESH_TICKS = 5;

class CProgressDlg : public QWidget {
    Q_OBJECT
public:
    enum TaskColumn { STATE = 0, PLAY = 1, NAME = 2, SIZE = 3, PROGRESS = 4 };

    // `questions` null: the desktop's boxes and file dialogs.
    CProgressDlg(CIntfTaskTable& tasks, CIntfClientDialogs& dialogs, LarkspurSettings& settings,
                 CModuleVarRegistry& registry, QWidget* parent = nullptr,
                 CIntfTransferDialogs* questions = nullptr);
    ~CProgressDlg() override;

    // The main panel's one-second tick with its counter.
    void fn_vOnTick(uint32_t counter);
    // Both lists: the task list and the peers of the task shown last.
    void fn_vRefreshLists();
    void fn_vRefreshTaskList();
    // The peers of `task`, or of the task shown last when none is given.
    void fn_vRefreshPeerList(std::optional<size_t> task = std::nullopt);
    // Selects a category in both controls, refreshes the tasks, clears the peers.
    void fn_vSelectCategory(ETaskCategory category);

    void fn_vPressButton(ETransferButton button);
    // A click on a cell of the task list.
    void fn_vOnTaskCellClicked(int row, int column);
    // Selects `row` of the task list and opens the context menu over it.
    void fn_vOpenContextMenu(int row, const QPoint& globalAt);
    void fn_vRunMenuCommand(ETaskMenuCommand command);

    [[nodiscard]] ETaskCategory fn_eCategory() const { return m_eCategory; }
    [[nodiscard]] std::optional<size_t> fn_nSelectedTask() const { return m_nSelected; }
    [[nodiscard]] QListWidget* fn_pCategoryList() const { return m_pCategories; }
    [[nodiscard]] QTreeWidget* fn_pCategoryTree() const { return m_pTree; }
    [[nodiscard]] QTableWidget* fn_pTaskList() const { return m_pTasks; }
    [[nodiscard]] QTableWidget* fn_pPeerList() const { return m_pPeers; }
    [[nodiscard]] QPushButton* fn_pButton(ETransferButton button) const {
        return m_aButtons[static_cast<size_t>(button)];
    }
    [[nodiscard]] QMenu* fn_pContextMenu() const { return m_pMenu; }
    [[nodiscard]] QAction* fn_pMenuAction(ETaskMenuCommand command) const;
    [[nodiscard]] CVODConsole* fn_pConsole() const { return m_pConsole; }

private:
    void fn_vBuildMenu();
    void fn_vUpdateMenu();
    void fn_vOnSelectionChanged();
    void fn_vOpenTorrent();
    void fn_vPublishFolder();
    void fn_vBulk(EBulkCommand command);
    [[nodiscard]] std::optional<size_t> fn_nTaskOfRow(int row) const;

    CIntfTaskTable& m_rTasks;
    CIntfClientDialogs& m_rDialogs;
    std::unique_ptr<CIntfTransferDialogs> m_pOwnQuestions;
    CIntfTransferDialogs& m_rQuestions;
    ETaskCategory m_eCategory = ETaskCategory::None;
    std::vector<size_t> m_vRows; // task number of each row
    std::optional<size_t> m_nSelected;
    std::optional<size_t> m_nPeerTask; // the task the peer list shows
    bool m_bRefreshing = false;

    QListWidget* m_pCategories = nullptr;
    QTreeWidget* m_pTree = nullptr;
    CVODConsole* m_pConsole = nullptr;
    QTableWidget* m_pTasks = nullptr;
    QTableWidget* m_pPeers = nullptr;
    QSplitter* m_pSideSplitter = nullptr;
    QSplitter* m_pListSplitter = nullptr;
    std::array<QPushButton*, TRANSFER_BUTTON_COUNT> m_aButtons{};
    QMenu* m_pMenu = nullptr;
    std::array<QAction*, TASK_MENU_COMMAND_COUNT> m_aMenuActions{};
};
