// A channel source for tests: files and program lists set by the test, every play
// recorded as text ("PlayProgram 大片"), the answer to a program start set too.
#pragma once

#include "CIntfChannelSource.h"

#include <string>
#include <vector>

class CFakeChannelSource : public CIntfChannelSource {
public:
    [[nodiscard]] std::vector<PlayableFileRecord> fn_vCurrentTaskFiles() const override {
        return vFiles;
    }
    void GetProgramLists(std::vector<ProgramCategory>& vod,
                         std::vector<ProgramCategory>& live) override {
        vod = vVod;
        live = vLive;
        ++nListReads;
    }
    void PlayTaskFile(const PlayableFileRecord& record) override {
        vCalls.push_back("PlayTaskFile " + record.sName);
    }
    [[nodiscard]] EProgramPlay PlayProgram(const ListedProgram& listed) override {
        vCalls.push_back("PlayProgram " + std::string(fn_sProgramName(listed.cRecord)));
        return ePlayAnswer;
    }
    void PlayLiveChannel(const std::array<uint8_t, 20>& hash, const std::string& name) override {
        vCalls.push_back("PlayLiveChannel " + name + " " + std::to_string(hash[0]));
    }

    std::vector<PlayableFileRecord> vFiles;
    std::vector<ProgramCategory> vVod;
    std::vector<ProgramCategory> vLive;
    std::vector<std::string> vCalls;
    int nListReads = 0;
    EProgramPlay ePlayAnswer = EProgramPlay::FetchStarted;
};
