// What the player page's program and channel lists read and call: the playable
// files of the task being played, the program lists, and playing a file of the
// task, a listed program or a live channel. CBridgeChannelSource puts the engine
// bridge behind it; tests put their own. Free of Qt.
#pragma once

#include "BTVODStoreRecords.h"
#include "ProgramPage.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum class EProgramPlay {
    Played,       // a task of that program was listed and plays
    FetchStarted, // its torrent is being fetched; it plays when it arrives
    Failed,       // the fetch could not start
};

class CIntfChannelSource {
public:
    virtual ~CIntfChannelSource() = default;
    // The playable files of the task being played, in the task's order; none when
    // no task plays.
    [[nodiscard]] virtual std::vector<PlayableFileRecord> fn_vCurrentTaskFiles() const = 0;
    // The current on-demand categories and live channel groups.
    virtual void GetProgramLists(std::vector<ProgramCategory>& vod,
                                 std::vector<ProgramCategory>& live) = 0;
    virtual void PlayTaskFile(const PlayableFileRecord& record) = 0;
    [[nodiscard]] virtual EProgramPlay PlayProgram(const ListedProgram& program) = 0;
    virtual void PlayLiveChannel(const std::array<uint8_t, 20>& hash, const std::string& name) = 0;
};
