// The tracker-side source: names the channel's tracker to the mediator and opens
// the distribution side with a view over the channel's window.
#pragma once

#include "ChannelSource.h"

#include <memory>
#include <string>

class ModuleMediatorInterface;
class StreamPacketBufferWrapper;

class DaridaSource final : public ChannelSource {
public:
    // Hands the tracker URL to the mediator at once.
    DaridaSource(const std::string& trackerUrl, bool sourceRole, ModuleMediatorInterface* mediator);
    ~DaridaSource();
    DaridaSource(const DaridaSource&) = delete;
    DaridaSource& operator=(const DaridaSource&) = delete;

    // Makes the view (read-only on a source node) and attaches it to the mediator.
    void Start(LiveChannel& channel) override;
    StreamPacketBufferWrapper* GetView() const { return m_pView.get(); }

private:
    ModuleMediatorInterface* m_pMediator;
    std::unique_ptr<StreamPacketBufferWrapper> m_pView;
    bool m_bSourceRole;
};
