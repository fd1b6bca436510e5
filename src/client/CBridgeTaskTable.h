// The engine bridge's task table behind the transfers page.
#pragma once

#include "CIntfTaskTable.h"

// Exposes the engine bridge through the task-table interface by forwarding each call unchanged to
// the referenced bridge. It owns nothing, so the bridge must outlive it; in CBridgeClientEngine it
// is built from the same bridge that class holds.
class CBridgeTaskTable : public CIntfTaskTable {
public:
    explicit CBridgeTaskTable(CEngineBridge& bridge) : m_rBridge(bridge) {}

    [[nodiscard]] size_t fn_nTaskCount() const override { return m_rBridge.fn_nTaskCount(); }
    // The index is passed on as is, with no range check here, and the returned reference points
    // into the bridge.
    [[nodiscard]] const BridgeTask& fn_rTask(size_t n) const override {
        return m_rBridge.fn_rTask(n);
    }
    // These are returned by reference to the bridge's own vectors, with no copy made here.
    [[nodiscard]] const std::vector<size_t>& fn_vDownloads() const override {
        return m_rBridge.fn_vDownloads();
    }
    [[nodiscard]] const std::vector<size_t>& fn_vPublications() const override {
        return m_rBridge.fn_vPublications();
    }
    [[nodiscard]] OpenTorrentResult OpenTorrentFile(const std::string& path) override {
        return m_rBridge.OpenTorrentFile(path);
    }
    [[nodiscard]] PublishResult PublishMediaFile(const std::string& mediaPath,
                                                 const std::string& name) override {
        return m_rBridge.PublishMediaFile(mediaPath, name);
    }
    void PlayTask(size_t n) override { m_rBridge.PlayTask(n); }
    void StartDownload(size_t n) override { m_rBridge.StartDownload(n); }
    void StopDownload(size_t n) override { m_rBridge.StopDownload(n); }
    void StartPublish(size_t n) override { m_rBridge.StartPublish(n); }
    void StopPublish(size_t n) override { m_rBridge.StopPublish(n); }
    // deleteFiles is handed through, so the bridge decides what happens to the files on disk.
    void DeleteTask(size_t n, bool deleteFiles) override { m_rBridge.DeleteTask(n, deleteFiles); }
    void DeleteAllDownloads(bool deleteFiles) override {
        m_rBridge.DeleteAllDownloads(deleteFiles);
    }
    void DeleteAllPublishing(bool deleteFiles) override {
        m_rBridge.DeleteAllPublishing(deleteFiles);
    }
    void DeleteAll(bool deleteFiles) override { m_rBridge.DeleteAll(deleteFiles); }

private:
    // This is a plain reference, so the table cannot be reseated to another bridge.
    CEngineBridge& m_rBridge;
};
