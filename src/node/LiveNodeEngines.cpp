/*
 * Brings the engines of a live node up and down. Start builds them step by step and returns at the
 * first failure, leaving what exists for the destructor, whose fn_vStop checks each part before
 * undoing it. StartChannel and StopChannel cycle one channel at a time over the running mediator.
 */
#include "LiveNodeEngines.h"

#include "NetBuffers.h"

LiveNodeEngines::~LiveNodeEngines() {
    fn_vStop();
}

bool LiveNodeEngines::Start(uint16_t listenPort, const std::string& localAddress,
                            std::string& error) {
    fn_vCreateNetBuffers();
    // Set at once, so the buffers are deleted on teardown even when a later step fails.
    m_bBuffers = true;
    m_pTracker = std::make_unique<CTrackerProtocol>();
    if (!m_pTracker->fn_bStartTracker()) {
        error = "the tracker engine did not start";
        return false;
    }
    m_pProgramClient = std::make_unique<CProgClientProtocol>();
    m_pProgramClient->fn_vCreate();
    m_pListener = std::make_unique<CListener>();
    if (!localAddress.empty())
        m_pListener->fn_vSetLocalAddress(localAddress);
    if (!m_pListener->fn_bOpen(listenPort)) {
        error = "cannot listen on port " + std::to_string(listenPort);
        return false;
    }
    // The listener is opened, the program client is registered with it and the mediator is
    // attached to it, all before it starts.
    m_pListener->fn_vRegisterProtocol(m_pProgramClient.get());
    m_pMediator = std::make_unique<DiveMediator>(m_pTracker.get());
    m_pMediator->AttachListener(m_pListener.get());
    m_pMediator->AttachProgramClient(m_pProgramClient.get());
    if (!m_pListener->fn_bStart()) {
        error = "the listener did not start";
        return false;
    }
    if (!m_pProgramClient->fn_bStart()) {
        error = "the program client did not start";
        return false;
    }
    return true;
}

bool LiveNodeEngines::StartChannel(const LiveChannelSettings& settings, std::string& error) {
    // Any running channel is stopped first, so at most one channel exists.
    StopChannel();
    m_pChannel = std::make_unique<LiveChannel>(settings, m_pMediator.get());
    m_pMediator->SetChannel(m_pChannel.get());
    m_pMediator->CreateStreamServer();
    m_pMediator->CreateDistribution();
    m_pMediator->OnChannelPrepare();
    m_pMediator->CreateGossipAndTracker();
    m_pChannel->Start();
    if (!m_pMediator->Start()) {
        error = "the live engines did not start";
        return false;
    }
    return true;
}

void LiveNodeEngines::StopChannel() {
    // There is nothing to stop without a mediator, as after an early Start failure, or without a
    // channel.
    if (!m_pMediator || !m_pMediator->GetChannel())
        return;
    m_pMediator->Stop();
    m_pMediator->TakeChannel();
    m_pChannel.reset();
}

void LiveNodeEngines::fn_vStop() {
    StopChannel();
    if (m_pMediator) {
        m_pMediator->DestroyStreamServer();
        m_pMediator->DestroyDistribution();
        m_pMediator->OnEngineStop();
        m_pMediator->DestroyModules();
        m_pMediator->DetachProgramClient();
        m_pMediator->DetachListener();
        m_pMediator.reset();
    }
    // The listener and the program client are stopped only after the mediator has let go of them;
    // the tracker and the shared buffers go last.
    if (m_pListener)
        m_pListener->fn_vStop();
    if (m_pProgramClient)
        m_pProgramClient->fn_vStop();
    m_pListener.reset();
    if (m_pProgramClient)
        m_pProgramClient->fn_vDelete();
    m_pProgramClient.reset();
    if (m_pTracker)
        m_pTracker->fn_vDeleteTracker();
    m_pTracker.reset();
    if (m_bBuffers)
        fn_vDeleteNetBuffers();
}
