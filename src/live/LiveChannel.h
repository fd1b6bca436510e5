// The record of the live channel being watched or published: its id and name, how
// and when it is announced, its role, the origin and tracker URLs, the stream
// header, the packet window and the channel's two sources.
#pragma once

#include "StreamPacket.h"
#include "StreamPacketRing.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class DaridaSource;
class MMSSource;
class ModuleMediatorInterface;

enum ChannelRole : int32_t {
    CHANNEL_ROLE_NONE = 0,
    CHANNEL_ROLE_VIEWER = 1,
    CHANNEL_ROLE_SOURCE = 2
};

enum AnnounceMode : int32_t {
    ANNOUNCE_NONE = 0,
    // Announced once the stream header has arrived, with the id derived from it.
    ANNOUNCE_ON_HEADER = 1,
    // Announced when the channel starts.
    ANNOUNCE_AT_START = 3,
};

using ChannelId = std::array<uint8_t, 20>;

// The texts and numbers a channel is made from.
struct LiveChannelSettings {
    // 20 raw bytes, or empty when not known yet.
    std::string sId;
    std::string sName;
    AnnounceMode eAnnounce = ANNOUNCE_NONE;
    ChannelRole eRole = CHANNEL_ROLE_NONE;
    std::string sSourceUrl;
    std::string sTrackerUrl;
};

class LiveChannel {
public:
    LiveChannel(const LiveChannelSettings& settings, ModuleMediatorInterface* mediator);
    ~LiveChannel();
    LiveChannel(const LiveChannel&) = delete;
    LiveChannel& operator=(const LiveChannel&) = delete;

    // Empties every text, zeroes the numbers and the header, resets the window.
    void Reset();
    // Sets the window's mode by role, makes and starts both sources, and announces a
    // viewer's channel when its announce mode asks for it at start.
    void Start();
    [[nodiscard]] bool InsertPacket(const StreamPacket& packet);
    // Stores a header frame from the origin as the stream header. The first header of
    // a channel that is announced on its header gives the channel id (SHA-1 of the
    // frame) and announces it; later headers replace the header, never the id.
    void TakeStreamHeader(const uint8_t* frame, size_t length);

    // False when the id is empty.
    [[nodiscard]] bool GetId(ChannelId& out) const;
    void SetId(const std::string& rawId);
    std::string GetName() const;
    AnnounceMode GetAnnounceMode() const { return m_eAnnounce; }
    ChannelRole GetRole() const { return m_eRole; }
    const std::string& GetSourceUrl() const { return m_sSourceUrl; }
    const std::string& GetTrackerUrl() const { return m_sTrackerUrl; }
    // A copy of the stream header; false while none has arrived.
    bool CopyStreamHeader(StreamPacket& out) const;
    // The header packet itself, for the sources that hand it along.
    const StreamPacket* GetStreamHeader() const { return &m_cHeader; }
    StreamPacketRing& GetWindow() { return m_cWindow; }

private:
    // Guards the id, the name and the header, which the engines' threads read while the
    // origin's thread writes them.
    mutable std::mutex m_mxFields;
    std::string m_sId;
    std::string m_sName;
    AnnounceMode m_eAnnounce = ANNOUNCE_NONE;
    ChannelRole m_eRole = CHANNEL_ROLE_NONE;
    std::string m_sSourceUrl;
    std::string m_sTrackerUrl;
    StreamPacket m_cHeader;
    StreamPacketRing m_cWindow;
    std::unique_ptr<DaridaSource> m_pDaridaSource;
    std::unique_ptr<MMSSource> m_pMMSSource;
    ModuleMediatorInterface* m_pMediator;
};
