// A task table for the transfers page's tests: tasks set by the test, every
// operation recorded as text ("StopDownload 1", "DeleteTask 0 files"); starting and
// stopping change the state as the engine bridge does (only from the right state).
#pragma once

#include "CIntfTaskTable.h"

#include <string>
#include <vector>

// Tasks live in vTasks, while vDownloads and vPublications hold indices into it, so
// vTasks[vDownloads[k]] is the k-th download. Every operation is appended to vCalls as text, and
// only the four start and stop operations change a task's state.
class CFakeTaskTable : public CIntfTaskTable {
public:
    // Appends a task of the given state with its numbers.
    void fn_vAdd(const std::string& name, TaskState state, int32_t length, float progress,
                 float down = 0, float up = 0) {
        // Only name, length, progress, rates and state are set, so every other BridgeTask field
        // keeps its default value.
        BridgeTask task;
        task.cInfo.sName = name;
        task.cInfo.nTotalLength = length;
        task.cStats.fProgress = progress;
        task.cStats.fDownRate = down;
        task.cStats.fUpRate = up;
        task.eState = state;
        // Only the two download states count as downloads, and any other state counts as a
        // publication. For example, adding a Downloading task and then a Publishing one gives
        // vDownloads {0} and vPublications {1}.
        const bool download =
            state == TaskState::Downloading || state == TaskState::DownloadStopped;
        (download ? vDownloads : vPublications).push_back(vTasks.size());
        vTasks.push_back(task);
    }

    [[nodiscard]] size_t fn_nTaskCount() const override { return vTasks.size(); }
    // at() throws std::out_of_range for an index past the end instead of reading beyond the
    // vector.
    [[nodiscard]] const BridgeTask& fn_rTask(size_t n) const override { return vTasks.at(n); }
    [[nodiscard]] const std::vector<size_t>& fn_vDownloads() const override { return vDownloads; }
    [[nodiscard]] const std::vector<size_t>& fn_vPublications() const override {
        return vPublications;
    }
    [[nodiscard]] OpenTorrentResult OpenTorrentFile(const std::string& path) override {
        vCalls.push_back("OpenTorrentFile " + path);
        return eOpenAnswer;
    }
    [[nodiscard]] PublishResult PublishMediaFile(const std::string& mediaPath,
                                                 const std::string& name) override {
        vCalls.push_back("PublishMediaFile " + mediaPath + " " + name);
        // With nothing queued, every publish succeeds. Queued answers are each used once, front
        // first, so two queued answers and three calls give both answers in order and then
        // Published.
        if (vPublishAnswers.empty())
            return PublishResult::Published;
        const PublishResult answer = vPublishAnswers.front();
        vPublishAnswers.erase(vPublishAnswers.begin());
        return answer;
    }
    void PlayTask(size_t n) override { fn_vRecord("PlayTask", n); }
    void StartDownload(size_t n) override {
        // The call is recorded even when fn_vMove leaves the state as it was.
        fn_vRecord("StartDownload", n);
        fn_vMove(n, TaskState::DownloadStopped, TaskState::Downloading);
    }
    void StopDownload(size_t n) override {
        fn_vRecord("StopDownload", n);
        fn_vMove(n, TaskState::Downloading, TaskState::DownloadStopped);
    }
    void StartPublish(size_t n) override {
        fn_vRecord("StartPublish", n);
        fn_vMove(n, TaskState::PublishStopped, TaskState::Publishing);
    }
    void StopPublish(size_t n) override {
        fn_vRecord("StopPublish", n);
        fn_vMove(n, TaskState::Publishing, TaskState::PublishStopped);
    }
    // Deletes are only recorded, and vTasks and both index lists still hold the task afterwards.
    void DeleteTask(size_t n, bool deleteFiles) override {
        vCalls.push_back("DeleteTask " + std::to_string(n) + fn_sFiles(deleteFiles));
    }
    void DeleteAllDownloads(bool deleteFiles) override {
        vCalls.push_back("DeleteAllDownloads" + fn_sFiles(deleteFiles));
    }
    void DeleteAllPublishing(bool deleteFiles) override {
        vCalls.push_back("DeleteAllPublishing" + fn_sFiles(deleteFiles));
    }
    void DeleteAll(bool deleteFiles) override {
        vCalls.push_back("DeleteAll" + fn_sFiles(deleteFiles));
    }

    std::vector<BridgeTask> vTasks;
    std::vector<size_t> vDownloads;
    std::vector<size_t> vPublications;
    std::vector<std::string> vCalls;
    // Every OpenTorrentFile call returns this answer, and no task is added to vTasks whatever it
    // is.
    OpenTorrentResult eOpenAnswer = OpenTorrentResult::Added;
    std::vector<PublishResult> vPublishAnswers;

private:
    // Gives a recorded delete its suffix, for example "DeleteTask 0 files" or "DeleteAll keep".
    static std::string fn_sFiles(bool deleteFiles) { return deleteFiles ? " files" : " keep"; }
    void fn_vRecord(const char* what, size_t n) {
        vCalls.push_back(std::string(what) + " " + std::to_string(n));
    }
    // An index past the end, or a task in any state but `from`, is left alone. For example,
    // StopDownload on a DownloadStopped task records the call but changes nothing.
    void fn_vMove(size_t n, TaskState from, TaskState to) {
        if (n < vTasks.size() && vTasks[n].eState == from)
            vTasks[n].eState = to;
    }
};
