// The engine side of a panel that runs without the P2P engines: local files play
// through the local-file bridge; links and torrent files are refused.
#pragma once

#include "CIntfClientEngine.h"
#include "CLocalPlaybackBridge.h"

class CLocalClientEngine : public CIntfClientEngine {
public:
    explicit CLocalClientEngine(EFileLoop loop = EFileLoop::Off) : m_cBridge(loop) {}

    [[nodiscard]] CIntfPlayerBridge& fn_rPlayerBridge() override { return m_cBridge; }
    [[nodiscard]] ELinkOpen PlayLink(const PlayLinkRequest&) override { return ELinkOpen::Refused; }
    [[nodiscard]] ETorrentOpen OpenTorrentFile(const std::string&) override {
        return ETorrentOpen::NoEngines;
    }
    void OnTick(uint32_t) override {}
    [[nodiscard]] std::vector<TaskListRow> fn_vTaskRows() const override { return {}; }

private:
    CLocalPlaybackBridge m_cBridge;
};
