// The engine bridge behind the player page's lists. The program lists come from
// `lists`, a copy of the program client's lists; none given: the lists stay empty
// and the page shows its placeholders.
#pragma once

#include "CEngineBridge.h"
#include "CIntfChannelSource.h"

#include <functional>

using ProgramListSource =
    std::function<void(std::vector<ProgramCategory>& vod, std::vector<ProgramCategory>& live)>;

class CBridgeChannelSource : public CIntfChannelSource {
public:
    CBridgeChannelSource(CEngineBridge& bridge, ProgramListSource lists)
        : m_rBridge(bridge), m_fnLists(std::move(lists)) {}

    [[nodiscard]] std::vector<PlayableFileRecord> fn_vCurrentTaskFiles() const override;
    void GetProgramLists(std::vector<ProgramCategory>& vod,
                         std::vector<ProgramCategory>& live) override;
    void PlayTaskFile(const PlayableFileRecord& record) override { m_rBridge.PlayTaskFile(record); }
    [[nodiscard]] EProgramPlay PlayProgram(const ListedProgram& program) override;
    void PlayLiveChannel(const std::array<uint8_t, 20>& hash, const std::string& name) override {
        m_rBridge.PlayLiveChannel(hash, name);
    }

private:
    CEngineBridge& m_rBridge;
    ProgramListSource m_fnLists;
};
