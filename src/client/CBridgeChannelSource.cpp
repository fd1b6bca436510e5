/*
 * Serves the channel lists from the engine bridge and turns a chosen program into a VOD play-link
 * request.
 */
#include "CBridgeChannelSource.h"

#include <algorithm>

std::vector<PlayableFileRecord> CBridgeChannelSource::fn_vCurrentTaskFiles() const {
    // Task files are listed only while the player runs video on demand with a current task.
    if (m_rBridge.fn_eMode() != PlayMode::VideoOnDemand || !m_rBridge.fn_nCurrentTask())
        return {};
    return m_rBridge.fn_vPlayableFiles();
}

EProgramPlay CBridgeChannelSource::PlayProgram(const ListedProgram& program) {
    // This is looked up before PlayLink, so the result tells a program that was already a task
    // from one that must first be fetched.
    const bool listed = m_rBridge.fn_nFindTask(program.cRecord.aId).has_value();
    PlayLinkRequest request;
    request.eKind = PROGRAM_KIND_VOD;
    std::copy(std::begin(program.cRecord.aId), std::end(program.cRecord.aId),
              request.aHash.begin());
    request.sName = std::string(fn_sProgramName(program.cRecord));
    request.sTorrentUrl = program.sLink;
    if (m_rBridge.PlayLink(request) == PlayLinkResult::Failed)
        return EProgramPlay::Failed;
    return listed ? EProgramPlay::Played : EProgramPlay::FetchStarted;
}
