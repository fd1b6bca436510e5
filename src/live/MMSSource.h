// The stream-side source: on a source node it hands the origin URL to the local
// stream server, which connects to the origin; on a viewer it hands an empty URL,
// so that the server only serves the player.
#pragma once

#include "ChannelSource.h"

#include <string>

class ModuleMediatorInterface;

class MMSSource final : public ChannelSource {
public:
    MMSSource(const std::string& sourceUrl, bool sourceRole, ModuleMediatorInterface* mediator)
        : m_pMediator(mediator), m_bSourceRole(sourceRole), m_sSourceUrl(sourceUrl) {}

    void Start(LiveChannel& channel) override;

private:
    ModuleMediatorInterface* m_pMediator;
    bool m_bSourceRole;
    std::string m_sSourceUrl;
};
