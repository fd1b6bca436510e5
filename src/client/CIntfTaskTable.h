// The transfer tasks as the transfers page sees them: the engine bridge's task
// table (tasks numbered by position, the download and publication lists) and the
// operations that change it. CBridgeTaskTable puts the engine bridge behind it;
// tests put a table of their own. Free of Qt.
#pragma once

#include "BridgeTypes.h"
#include "CEngineBridge.h"

#include <cstddef>
#include <string>
#include <vector>

class CIntfTaskTable {
public:
    virtual ~CIntfTaskTable() = default;

    [[nodiscard]] virtual size_t fn_nTaskCount() const = 0;
    // `n` < fn_nTaskCount().
    [[nodiscard]] virtual const BridgeTask& fn_rTask(size_t n) const = 0;
    // Task numbers of downloads and of publications, in order of arrival.
    [[nodiscard]] virtual const std::vector<size_t>& fn_vDownloads() const = 0;
    [[nodiscard]] virtual const std::vector<size_t>& fn_vPublications() const = 0;

    [[nodiscard]] virtual OpenTorrentResult OpenTorrentFile(const std::string& path) = 0;
    [[nodiscard]] virtual PublishResult PublishMediaFile(const std::string& mediaPath,
                                                         const std::string& name) = 0;
    // Plays the task and shows the player page.
    virtual void PlayTask(size_t n) = 0;
    virtual void StartDownload(size_t n) = 0;
    virtual void StopDownload(size_t n) = 0;
    virtual void StartPublish(size_t n) = 0;
    virtual void StopPublish(size_t n) = 0;
    virtual void DeleteTask(size_t n, bool deleteFiles) = 0;
    virtual void DeleteAllDownloads(bool deleteFiles) = 0;
    virtual void DeleteAllPublishing(bool deleteFiles) = 0;
    virtual void DeleteAll(bool deleteFiles) = 0;
};
