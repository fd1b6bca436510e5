/*
 * Holds a channel's settings, stream header and packet window, and by role creates and starts its
 * two sources. The id, name and header are read and written under m_mxFields, because the origin's
 * thread sets the header while the engines copy it. The first non-empty header of a channel
 * announced on its header yields the id as the frame's SHA-1 digest and triggers exactly one
 * announcement through the mediator.
 */
#include "LiveChannel.h"

#include "CSha1.h"
#include "DaridaSource.h"
#include "MMSSource.h"
#include "ModuleMediatorInterface.h"

#include <cstring>

LiveChannel::LiveChannel(const LiveChannelSettings& settings, ModuleMediatorInterface* mediator)
    : m_pMediator(mediator) {
    // Reset runs first so that the header and window start empty, and the fields are then set from
    // the settings. An id that is not exactly 20 bytes is dropped, and the channel has no id until
    // SetId or a header gives one.
    Reset();
    m_sId = settings.sId.size() == ChannelId().size() ? settings.sId : std::string();
    m_sName = settings.sName;
    m_eAnnounce = settings.eAnnounce;
    m_eRole = settings.eRole;
    m_sSourceUrl = settings.sSourceUrl;
    m_sTrackerUrl = settings.sTrackerUrl;
}

LiveChannel::~LiveChannel() = default;

void LiveChannel::Reset() {
    {
        std::lock_guard<std::mutex> guard(m_mxFields);
        m_sId.clear();
        m_sName.clear();
        m_sSourceUrl.clear();
        m_sTrackerUrl.clear();
        m_eAnnounce = ANNOUNCE_NONE;
        m_eRole = CHANNEL_ROLE_NONE;
        m_cHeader.SetKind(STREAM_PACKET_FILLER);
        m_cHeader.SetLength(0);
        m_cHeader.SetSeq(0);
    }
    m_cWindow.Reset();
}

void LiveChannel::Start() {
    // A channel with neither role gets no sources, no window mode and no announcement.
    if (m_eRole == CHANNEL_ROLE_VIEWER)
        m_cWindow.SetMode(RING_APPEND);
    else if (m_eRole == CHANNEL_ROLE_SOURCE)
        m_cWindow.SetMode(RING_GAP_FILLING);
    else
        return;
    const bool source = m_eRole == CHANNEL_ROLE_SOURCE;
    m_pDaridaSource = std::make_unique<DaridaSource>(m_sTrackerUrl, source, m_pMediator);
    m_pMMSSource = std::make_unique<MMSSource>(m_sSourceUrl, source, m_pMediator);
    m_pDaridaSource->Start(*this);
    m_pMMSSource->Start(*this);
    // Only a viewer with ANNOUNCE_AT_START is announced here. Channels announced on their header
    // wait for TakeStreamHeader.
    if (!source && m_eAnnounce == ANNOUNCE_AT_START)
        m_pMediator->AnnounceChannel();
}

bool LiveChannel::InsertPacket(const StreamPacket& packet) {
    return m_cWindow.Insert(packet, true);
}

void LiveChannel::TakeStreamHeader(const uint8_t* frame, size_t length) {
    bool announce = false;
    {
        std::lock_guard<std::mutex> guard(m_mxFields);
        m_cHeader.SetPayload(frame, static_cast<uint32_t>(length));
        m_cHeader.SetKind(STREAM_PACKET_HEADER);
        // The digest is taken only while the id is empty, so later headers keep the first id. An
        // empty frame never yields one.
        if (m_eAnnounce == ANNOUNCE_ON_HEADER && m_sId.empty() && length > 0) {
            ChannelId digest;
            CSha1::fn_vDigest(frame, length, digest.data());
            m_sId.assign(reinterpret_cast<const char*>(digest.data()), digest.size());
            announce = true;
        }
    }
    // The id of a channel run is that of its first header: a new id would orphan
    // every viewer, so the channel is announced once.
    if (announce && m_pMediator)
        m_pMediator->AnnounceChannel();
}

bool LiveChannel::GetId(ChannelId& out) const {
    std::lock_guard<std::mutex> guard(m_mxFields);
    if (m_sId.size() != out.size())
        return false;
    std::memcpy(out.data(), m_sId.data(), out.size());
    return true;
}

void LiveChannel::SetId(const std::string& rawId) {
    std::lock_guard<std::mutex> guard(m_mxFields);
    m_sId = rawId.size() == ChannelId().size() ? rawId : std::string();
}

std::string LiveChannel::GetName() const {
    std::lock_guard<std::mutex> guard(m_mxFields);
    return m_sName;
}

bool LiveChannel::CopyStreamHeader(StreamPacket& out) const {
    std::lock_guard<std::mutex> guard(m_mxFields);
    // A header of zero length counts as absent, as does the filler kind that Reset leaves.
    if (m_cHeader.GetKind() != STREAM_PACKET_HEADER || m_cHeader.GetLength() == 0)
        return false;
    out = m_cHeader;
    return true;
}
