// What the transfers page shows of the task table, free of Qt: the categories and
// their rows, the cell texts of a task and of a peer, the questions of the bulk
// commands and which context-menu entries a task's state allows.
#pragma once

#include "CIntfTaskTable.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

// The category selector's rows; None while no row is selected.
enum class ETaskCategory {
    None = -1,
    All = 0,
    Downloads = 1,
    Publications = 2,
};

inline constexpr int TASK_CATEGORY_COUNT = 3;
inline constexpr std::array<const char*, TASK_CATEGORY_COUNT> TASK_CATEGORY_TEXTS = {
    "所有任务", "下载队列", "发布队列"};

inline constexpr int TASK_COLUMN_COUNT = 7;
inline constexpr std::array<const char*, TASK_COLUMN_COUNT> TASK_COLUMN_TITLES = {
    "状态", "播放", "文件名", "大小/Byte", "下载进度", "下载速度", "上传速度"};
inline constexpr std::array<int, TASK_COLUMN_COUNT> TASK_COLUMN_WIDTHS = {80, 40, 200, 80,
                                                                          80, 80, 80};

inline constexpr int PEER_COLUMN_COUNT = 8;
inline constexpr std::array<const char*, PEER_COLUMN_COUNT> PEER_COLUMN_TITLES = {
    "地址", "下载进度", "连接", "是否阻塞", "下载速度", "上传速度", "下载字节数", "上传字节数"};
inline constexpr int PEER_COLUMN_WIDTH = 80;

// The task numbers shown in `category`, row by row.
[[nodiscard]] std::vector<size_t> fn_vCategoryTasks(const CIntfTaskTable& tasks,
                                                    ETaskCategory category);

[[nodiscard]] const char* fn_sTaskStateText(TaskState state);
[[nodiscard]] bool fn_bTaskRunning(TaskState state);

using TaskCells = std::array<std::string, TASK_COLUMN_COUNT>;
using PeerCells = std::array<std::string, PEER_COLUMN_COUNT>;
[[nodiscard]] TaskCells fn_aTaskCells(const BridgeTask& task);
[[nodiscard]] PeerCells fn_aPeerCells(const PeerAddress& address, const BTVODNeighbourStats& peer);

// The time left at the current download rate, for the task's tooltip.
[[nodiscard]] std::string fn_sTimeLeftText(const BridgeTask& task);

enum class EBulkCommand {
    StartAll,
    StopAll,
    DeleteAll,
};

struct BulkQuestion {
    const char* sText;
    const char* sTitle;
};

// The confirmation of a bulk command in a category (not None).
[[nodiscard]] BulkQuestion fn_cBulkQuestion(EBulkCommand command, ETaskCategory category);

// The context-menu entries that depend on the selected task's state.
struct TaskMenuState {
    bool bDownload = false;
    bool bStopDownload = false;
    bool bPublish = false;
    bool bStopPublish = false;

    bool operator==(const TaskMenuState&) const = default;
};
[[nodiscard]] TaskMenuState fn_cTaskMenuState(TaskState state);

inline constexpr const char* DELETE_TASK_TEXT = "是否删除媒体文件";
inline constexpr const char* DELETE_TASK_TITLE = "删除任务";
