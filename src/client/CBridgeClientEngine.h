// The client's engine side: the engine bridge, made for the main panel and started
// with the settings. When the engines do not start the panel runs without them and
// plays local files.
#pragma once

#include "CBridgeChannelSource.h"
#include "CBridgeTaskTable.h"
#include "CEngineBridge.h"
#include "CIntfClientEngine.h"
#include "LarkspurSettings.h"

#include <memory>
#include <string>

// The options of the client's engine start: the settings as module variables, the
// media folder, the live tracker, the loop settings and the text advertisement.
[[nodiscard]] BridgeOptions fn_cClientBridgeOptions(const LarkspurSettings& settings,
                                                    const std::string& dataFolder);

class CBridgeClientEngine : public CIntfClientEngine {
public:
    // `engines` null: the real engines of the process.
    CBridgeClientEngine(CIntfBridgePanel& panel, std::unique_ptr<CIntfBridgeEngines> engines);
    ~CBridgeClientEngine() override;

    // Starts the engines; a failure is printed and the panel goes on without them.
    void fn_vStart(const BridgeOptions& options);

    [[nodiscard]] CIntfPlayerBridge& fn_rPlayerBridge() override { return *m_pBridge; }
    void OpenCommandLine(std::string_view saved) override;
    void OnTorrentFetched(std::unique_ptr<TorrentFetchRequest> request) override;
    void SetLoopSettings(bool fileLoop, int32_t searchLoop) override;
    void OnTick(uint32_t counter) override;
    [[nodiscard]] CIntfTaskTable& fn_rTaskTable() override { return m_cTaskTable; }
    [[nodiscard]] CIntfChannelSource& fn_rChannelSource() override { return m_cChannels; }

    [[nodiscard]] CEngineBridge& fn_rBridge() { return *m_pBridge; }

private:
    std::unique_ptr<CEngineBridge> m_pBridge;
    CBridgeTaskTable m_cTaskTable{*m_pBridge};
    CBridgeChannelSource m_cChannels{*m_pBridge};
};
