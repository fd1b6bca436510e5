// larkspur-node over the engine bridge: the engine start of the desktop client
// (all engines, one listen port, the task restore), a headless panel that prints
// its notifications as status lines and hands fetched torrents to the main
// thread, and the bridge's one-second tick.
#pragma once

#include "CBridgeEngines.h"
#include "CEngineBridge.h"
#include "CVirtualPlayerFrame.h"

#include <csignal>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CNodePanel final : public CIntfBridgePanel {
public:
    void SetCaption(const std::string&) override {}
    void ShowPage(PanelPage) override {}
    void Notify(const std::string& text) override;
    void RefreshTaskLists() override {}
    void RefreshProgramLists() override {}
    void PostFetchedTorrent(std::unique_ptr<TorrentFetchRequest> request) override;
    [[nodiscard]] std::optional<std::string> FindLocalFile(const std::string&,
                                                           LocalFileOrder) override {
        return std::nullopt;
    }
    // "usage records <result>" when the node contacts the program server.
    void ReportFinalContact(FinalContact result) override;
    // The fetched torrents posted since the last call.
    [[nodiscard]] std::vector<std::unique_ptr<TorrentFetchRequest>> fn_vTakeFetched();

private:
    std::mutex m_mx;
    std::vector<std::unique_ptr<TorrentFetchRequest>> m_vFetched;
};

class CNodeBridge {
public:
    CNodeBridge();
    CNodeBridge(const CNodeBridge&) = delete;
    CNodeBridge& operator=(const CNodeBridge&) = delete;

    // Starts the engines with the module variables as main() left them. False
    // with a reason; the caller exits with status 1.
    [[nodiscard]] bool fn_bStart(bool programConnections, const std::string& liveTracker,
                                 std::string& error);
    // Waits up to `ms` for a stop signal, handing fetched torrents to the bridge
    // meanwhile; true when a stop was asked.
    [[nodiscard]] bool fn_bWaitForStop(long ms);
    // One second passed: the bridge's tick with the panel's counter.
    void fn_vTick();

    // Fetched torrents handed to the bridge so far (added, listed or refused).
    [[nodiscard]] size_t fn_nFetchesHandled() const { return m_nFetchesHandled; }
    CEngineBridge& fn_rBridge() { return *m_pBridge; }
    // The node's player, attached to the bridge from the start.
    CVirtualPlayerFrame& fn_rFrame() { return m_cFrame; }
    CBridgeEngines& fn_rEngines() { return *m_pEngines; }
    const sigset_t& fn_rSignals() const { return m_cSignals; }

private:
    sigset_t m_cSignals;
    CNodePanel m_cPanel;
    CVirtualPlayerFrame m_cFrame;         // outlives the bridge, which stops it at the end
    CBridgeEngines* m_pEngines = nullptr; // owned by the bridge
    // Goes first: its engine stop stops the playback and reports the last contact
    // to the panel.
    std::unique_ptr<CEngineBridge> m_pBridge;
    uint32_t m_nCounter = 0;
    size_t m_nFetchesHandled = 0;
};
