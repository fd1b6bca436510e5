// The engine bridge behind the player page's lists: the playable files of the task
// being played, the program client's lists (through the bridge, empty while the
// engines do not run) and playing what the lists offer.
#pragma once

#include "CEngineBridge.h"
#include "CIntfChannelSource.h"

class CBridgeChannelSource : public CIntfChannelSource {
public:
    explicit CBridgeChannelSource(CEngineBridge& bridge) : m_rBridge(bridge) {}

    [[nodiscard]] std::vector<PlayableFileRecord> fn_vCurrentTaskFiles() const override;
    void GetProgramLists(std::vector<ProgramCategory>& vod,
                         std::vector<ProgramCategory>& live) override {
        m_rBridge.GetProgramLists(vod, live);
    }
    void PlayTaskFile(const PlayableFileRecord& record) override { m_rBridge.PlayTaskFile(record); }
    [[nodiscard]] EProgramPlay PlayProgram(const ListedProgram& program) override;
    void PlayLiveChannel(const std::array<uint8_t, 20>& hash, const std::string& name) override {
        m_rBridge.PlayLiveChannel(hash, name);
    }

private:
    CEngineBridge& m_rBridge;
};
