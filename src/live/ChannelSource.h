// Where a channel's stream enters the system: each channel has a tracker-side and
// a stream-side source, started in that order by the channel.
#pragma once

class LiveChannel;

class ChannelSource {
public:
    virtual void Start(LiveChannel& channel) = 0;

protected:
    ~ChannelSource() = default;
};
