/*
 * Derives the transfer page's contents from task data without touching widgets: the task indices
 * shown for each category, the cell texts for each task and peer, the time-left line, the
 * confirmation text for bulk commands, and which menu actions apply to a task state.
 */
#include "TransferPageModel.h"

#include "TextFormat.h"

#include <cmath>

std::vector<size_t> fn_vCategoryTasks(const CIntfTaskTable& tasks, ETaskCategory category) {
    switch (category) {
    case ETaskCategory::None:
        return {};
    case ETaskCategory::All: {
        // All lists every index from 0 to count minus 1, in table order.
        std::vector<size_t> all(tasks.fn_nTaskCount());
        for (size_t n = 0; n < all.size(); ++n)
            all[n] = n;
        return all;
    }
    case ETaskCategory::Downloads:
        return tasks.fn_vDownloads();
    case ETaskCategory::Publications:
        return tasks.fn_vPublications();
    }
    // Reached only for a value outside the enumerators.
    return {};
}

const char* fn_sTaskStateText(TaskState state) {
    switch (state) {
    case TaskState::Downloading:
        return "正在下载";
    case TaskState::DownloadStopped:
        return "已停止下载";
    case TaskState::Publishing:
        return "正在发布";
    case TaskState::PublishStopped:
        return "已停止发布";
    }
    return "";
}

bool fn_bTaskRunning(TaskState state) {
    return state == TaskState::Downloading || state == TaskState::Publishing;
}

TaskCells fn_aTaskCells(const BridgeTask& task) {
    return {fn_sTaskStateText(task.eState),
            "播放",
            task.cInfo.sName,
            fn_sFormat("%u", static_cast<uint32_t>(task.cInfo.nTotalLength)),
            fn_sFormat("%.2f%%", double(task.cStats.fProgress)),
            fn_sFormat("%.2f", double(task.cStats.fDownRate) * 0.001),
            fn_sFormat("%.2f", double(task.cStats.fUpRate) * 0.001)};
}

PeerCells fn_aPeerCells(const PeerAddress& address, const BTVODNeighbourStats& peer) {
    return {fn_sFormat("%s:%d", address.sAddress.c_str(), int(address.usPort)),
            fn_sFormat("%.2f%%", double(peer.fPercent)),
            peer.bOurs ? "Larkspur" : "其它BT客户端",
            peer.bChokedByPeer ? "阻塞" : "非阻塞",
            fn_sFormat("%.2f", double(peer.fDownRate) * 0.001),
            fn_sFormat("%.2f", double(peer.fUpRate) * 0.001),
            fn_sFormat("%u", unsigned(peer.nReceived)),
            fn_sFormat("%u", unsigned(peer.nSent))};
}

std::string fn_sTimeLeftText(const BridgeTask& task) {
    const double progress = double(task.cStats.fProgress);
    // Any publishing state, or progress of 100 or more, reads as done whatever the rate is.
    if (progress >= 100.0 || task.eState == TaskState::Publishing ||
        task.eState == TaskState::PublishStopped)
        return "已完成";
    const double rate = double(task.cStats.fDownRate);
    // The negated test also treats a NaN rate as unknown.
    if (task.eState != TaskState::Downloading || !(rate > 0.0))
        return "剩余时间：未知";
    // Progress is a percentage. For 1,000,000 bytes at 25% with rate 1500, 750,000 bytes remain,
    // giving 500 seconds, shown as 0:08:20.
    const double left = double(task.cInfo.nTotalLength) * (100.0 - std::max(progress, 0.0)) / 100.0;
    const double seconds = std::ceil(left / rate);
    // Beyond 99 999 hours the figure says nothing more.
    if (!(seconds < 99999.0 * 3600.0))
        return "剩余时间：未知";
    const auto total = static_cast<unsigned long long>(seconds);
    return fn_sFormat("剩余时间：%llu:%02llu:%02llu", total / 3600, total / 60 % 60, total % 60);
}

BulkQuestion fn_cBulkQuestion(EBulkCommand command, ETaskCategory category) {
    static constexpr BulkQuestion QUESTIONS[3][TASK_CATEGORY_COUNT] = {
        {{"是否继续下载和发布所有任务", "继续"},
         {"是否继续下载所有任务", "继续下载"},
         {"是否继续发布所有任务", "继续发布"}},
        {{"是否停止下载和发布所有任务", "停止"},
         {"是否停止下载所有任务", "停止下载"},
         {"是否停止发布所有任务", "停止发布"}},
        {{"是否同时删除所有任务的媒体文件", "删除"},
         {"是否同时删除所有下载任务的媒体文件", "删除"},
         {"是否同时删除所有发布任务的媒体文件", "删除"}},
    };
    // None is sent to column 0, whose texts speak of all tasks; any other category indexes by its
    // enumerator value.
    const int c = category == ETaskCategory::None ? 0 : static_cast<int>(category);
    // The command's enumerator value selects the row; the rows hold the continue, stop and delete
    // texts, in that order.
    return QUESTIONS[static_cast<int>(command)][c];
}

TaskMenuState fn_cTaskMenuState(TaskState state) {
    TaskMenuState menu;
    // Each state enables exactly one action: stop for a running state, resume for a stopped one.
    menu.bStopDownload = state == TaskState::Downloading;
    menu.bDownload = state == TaskState::DownloadStopped;
    menu.bStopPublish = state == TaskState::Publishing;
    menu.bPublish = state == TaskState::PublishStopped;
    return menu;
}
