/*
 * Connects the headless node to the engine bridge. The panel collects fetched torrents from other
 * threads under its mutex, and fn_bWaitForStop drains them, so OnTorrentFetched runs on the
 * waiting thread. fn_bStart starts the engines in the process's data folder, and fn_vTick forwards
 * a wrapping counter.
 */
#include "CNodeBridge.h"

#include "AppEnvironment.h"
#include "DataFolder.h"
#include "NodeRuntime.h"
#include "NodeStatus.h"

#include <chrono>

namespace {
// How often the main thread looks for fetched torrents while it waits.
constexpr long FETCH_CHECK_MS = 100;
} // namespace

void CNodePanel::Notify(const std::string& text) {
    std::string line = text;
    // Newlines become spaces so that each notice stays one status line.
    for (char& c : line) {
        if (c == '\n')
            c = ' ';
    }
    fn_vNodeStatus("notice " + line);
}

void CNodePanel::ReportFinalContact(FinalContact result) {
    if (result != FinalContact::NotContacting)
        fn_vNodeStatus(std::string("usage records ") + fn_sFinalContactName(result));
}

void CNodePanel::PostFetchedTorrent(std::unique_ptr<TorrentFetchRequest> request) {
    std::lock_guard<std::mutex> lock(m_mx);
    m_vFetched.push_back(std::move(request));
}

std::vector<std::unique_ptr<TorrentFetchRequest>> CNodePanel::fn_vTakeFetched() {
    // Taken under the same lock as PostFetchedTorrent, so a torrent posted from another thread
    // lands either in this batch or in the next.
    std::lock_guard<std::mutex> lock(m_mx);
    return std::move(m_vFetched);
}

// The stop signals are blocked before any engine thread exists, so that only the
// main thread takes them.
CNodeBridge::CNodeBridge() : m_cSignals(fn_cBlockStopSignals()) {
    auto engines = std::make_unique<CBridgeEngines>();
    // The pointer is kept before ownership moves into the bridge.
    m_pEngines = engines.get();
    m_pBridge = std::make_unique<CEngineBridge>(m_cPanel, std::move(engines));
    m_pBridge->AttachPlayer(&m_cFrame);
}

bool CNodeBridge::fn_bStart(bool programConnections, const std::string& liveTracker,
                            std::string& error) {
    BridgeOptions options;
    options.sDataFolder = ::fn_sDataFolder(AppEnvironment::fn_cFromProcess());
    options.bProgramConnections = programConnections;
    options.sLiveTracker = liveTracker;
    if (m_pBridge->StartEngines(options) != EngineStartResult::Started) {
        error = "the engines did not start in " + options.sDataFolder;
        return false;
    }
    return true;
}

bool CNodeBridge::fn_bWaitForStop(long ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        for (auto& fetched : m_cPanel.fn_vTakeFetched()) {
            m_pBridge->OnTorrentFetched(std::move(fetched));
            ++m_nFetchesHandled;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              until - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return false;
        // Waits in slices of at most FETCH_CHECK_MS, so fetched torrents are handed on within
        // about 100 ms. With ms = 250 it waits 100, 100 and 50 ms; the next pass then drains once
        // more and returns false.
        if (::fn_bWaitForStop(m_cSignals, std::min<long>(left, FETCH_CHECK_MS)))
            return true;
    }
}

void CNodeBridge::fn_vTick() {
    // Wraps to 0 at TICK_COUNTER_MODULO.
    m_nCounter = (m_nCounter + 1) % TICK_COUNTER_MODULO;
    m_pBridge->OnTick(m_nCounter);
}
