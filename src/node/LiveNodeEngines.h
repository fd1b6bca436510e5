// The engines a live node runs, started in the order of the full engine start
// (packet buffers, tracker engine, program client, listener on the listen port,
// live mediator attached to both, listener and program client started) and taken
// down in the reverse order when the object goes.
#pragma once

#include "CListener.h"
#include "CProgClientProtocol.h"
#include "CTrackerProtocol.h"
#include "DiveMediator.h"
#include "LiveChannel.h"

#include <cstdint>
#include <memory>
#include <string>

class LiveNodeEngines {
public:
    LiveNodeEngines() = default;
    ~LiveNodeEngines();
    LiveNodeEngines(const LiveNodeEngines&) = delete;
    LiveNodeEngines& operator=(const LiveNodeEngines&) = delete;

    // `localAddress`: the address told to the tracker and the program server (empty:
    // the host's own). False with a reason when an engine or the listener cannot start.
    [[nodiscard]] bool Start(uint16_t listenPort, const std::string& localAddress,
                             std::string& error);
    // The mediator's channel start with a channel made from `settings`.
    [[nodiscard]] bool StartChannel(const LiveChannelSettings& settings, std::string& error);
    // Channel stop: the engines stay for the next channel.
    void StopChannel();

    DiveMediator& GetMediator() { return *m_pMediator; }
    LiveChannel* GetChannel() { return m_pChannel.get(); }
    uint16_t GetListenPort() const { return m_pListener ? m_pListener->fn_usPort() : 0; }

private:
    void fn_vStop();

    bool m_bBuffers = false;
    std::unique_ptr<CTrackerProtocol> m_pTracker;
    std::unique_ptr<CProgClientProtocol> m_pProgramClient;
    std::unique_ptr<CListener> m_pListener;
    std::unique_ptr<DiveMediator> m_pMediator;
    std::unique_ptr<LiveChannel> m_pChannel;
};
