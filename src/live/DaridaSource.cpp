/*
 * The constructor calls the mediator at once, so it needs a non-null one. Start builds the window
 * view, which this object owns, and hands it to the mediator along with the channel's stream
 * header.
 */
#include "DaridaSource.h"

#include "LiveChannel.h"
#include "ModuleMediatorInterface.h"
#include "StreamPacketBufferWrapper.h"

DaridaSource::DaridaSource(const std::string& trackerUrl, bool sourceRole,
                           ModuleMediatorInterface* mediator)
    : m_pMediator(mediator), m_bSourceRole(sourceRole) {
    m_pMediator->SetTrackerAddress(trackerUrl);
}

DaridaSource::~DaridaSource() = default;

void DaridaSource::Start(LiveChannel& channel) {
    m_pView =
        std::make_unique<StreamPacketBufferWrapper>(&channel.GetWindow(), m_bSourceRole, &channel);
    m_pMediator->AttachSourceView(channel.GetStreamHeader(), m_bSourceRole, m_pView.get());
}
