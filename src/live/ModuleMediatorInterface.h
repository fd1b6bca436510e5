// The one place through which the live modules reach each other: the gossip
// engine, the distribution engine, the channel sources, the local stream server and
// the tracker engine never refer to one another directly.
#pragma once

#include "PeerAddress.h"
#include "PeerRecord.h"
#include "ProgramPage.h"

#include <cstdint>
#include <string>
#include <vector>

class CByteBuffer;
class CIntfStreamPacketBuf;
class CListener;
class CProgClientProtocol;
class LiveChannel;
class StreamPacket;

class ModuleMediatorInterface {
public:
    virtual ~ModuleMediatorInterface() = default;

    // Engine start and stop.
    virtual void AttachListener(CListener* listener) = 0;
    virtual void DetachListener() = 0;
    virtual void AttachProgramClient(CProgClientProtocol* client) = 0;
    virtual int DetachProgramClient() = 0;

    // Channel start and stop.
    virtual void SetChannel(LiveChannel* channel) = 0;
    virtual LiveChannel* TakeChannel() = 0;
    virtual void CreateStreamServer() = 0;
    virtual void DestroyStreamServer() = 0;
    virtual void CreateDistribution() = 0;
    virtual void DestroyDistribution() = 0;
    virtual void OnChannelPrepare() = 0;
    virtual void OnEngineStop() = 0;
    virtual void CreateGossipAndTracker() = 0;
    virtual void DestroyModules() = 0;
    // True when this call started the engines.
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual bool StartListener() = 0;
    virtual void StopListener() = 0;

    // Questions of the modules.
    virtual void OnPeerList(const PeerRecord& record) = 0;
    virtual void GetTrackerPeers(std::vector<PeerRecord>& peers) = 0;
    virtual void AnnounceChannel() = 0;
    virtual void SetTrackerAddress(const std::string& url) = 0;
    virtual void AppendTrackerPeers(std::vector<PeerAddress>& peers) = 0;
    virtual void AttachSourceView(const StreamPacket* header, bool readOnly,
                                  CIntfStreamPacketBuf* view) = 0;
    virtual LiveChannel* GetChannel() = 0;
    virtual void OpenStreamSource(const std::string& url) = 0;
    virtual void GetRegisteredChannels(std::vector<ListedProgram>& channels) = 0;
    virtual bool IsSource() = 0;
    virtual uint32_t GetWindowFirst() = 0;
    virtual uint32_t GetWindowLast() = 0;
    virtual void GetWindowBitmap(std::string& text) = 0;
    virtual void ResetWindow() = 0;
    // A copy of the channel's stream header; false when there is none.
    virtual bool GetStreamHeader(StreamPacket& out) = 0;
    virtual bool ReadWindowPacket(uint32_t seq, CByteBuffer& writer) = 0;
    virtual bool InsertWindowPacket(const StreamPacket& packet) = 0;
    // False, leaving the buffer untouched, when it is null or the id is empty.
    virtual bool GetChannelId(uint8_t* id) = 0;
    virtual bool AdmitAddress(const PeerAddress& address) = 0;
    virtual void OnStreamHeader(const StreamPacket& header) = 0;
};
