// The live mediator: owns the stream and gossip socket engines, the local stream
// server, the distribution and gossip engines; reaches the listener, the program
// client and the tracker engine; holds the current channel and answers every
// question the live modules ask of one another.
#pragma once

#include "CNetEngine.h"
#include "ModuleMediatorInterface.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

class CProtocol;
class GossipEngine;
class LiveDistributionEngine;
class MMSEngine;

// The parts that must be ready before the mediator starts its engines.
enum MediatorPart : unsigned {
    MEDIATOR_LISTENER = 1u << 0,
    MEDIATOR_PROGRAM_CLIENT = 1u << 1,
    MEDIATOR_STREAM_SERVER = 1u << 2,
    MEDIATOR_DISTRIBUTION = 1u << 3,
    MEDIATOR_GOSSIP = 1u << 4,
    MEDIATOR_ALL_PARTS = (1u << 5) - 1,
};

class DiveMediator final : public ModuleMediatorInterface {
public:
    static constexpr const char* GOSSIP_MODULE = "GOSSIP";
    static constexpr const char* TRACKER_MODULE = "TRACKER";

    // `processTracker`: the process's tracker engine (a CIntfTrackerBooster), or null.
    explicit DiveMediator(CProtocol* processTracker);
    ~DiveMediator() override;
    DiveMediator(const DiveMediator&) = delete;
    DiveMediator& operator=(const DiveMediator&) = delete;

    void AttachListener(CListener* listener) override;
    void DetachListener() override;
    void AttachProgramClient(CProgClientProtocol* client) override;
    int DetachProgramClient() override;
    void SetChannel(LiveChannel* channel) override;
    LiveChannel* TakeChannel() override;
    void CreateStreamServer() override;
    void DestroyStreamServer() override;
    void CreateDistribution() override;
    void DestroyDistribution() override;
    void OnChannelPrepare() override {}
    void OnEngineStop() override {}
    void CreateGossipAndTracker() override;
    void DestroyModules() override;
    bool Start() override;
    void Stop() override;
    bool StartListener() override;
    void StopListener() override;
    void OnPeerList(const PeerRecord&) override {}
    void GetTrackerPeers(std::vector<PeerRecord>& peers) override;
    void AnnounceChannel() override;
    void SetTrackerAddress(const std::string& url) override;
    void AppendTrackerPeers(std::vector<PeerAddress>& peers) override;
    void AttachSourceView(const StreamPacket* header, bool readOnly,
                          CIntfStreamPacketBuf* view) override;
    LiveChannel* GetChannel() override { return m_pChannel.load(); }
    void OpenStreamSource(const std::string& url) override;
    void GetRegisteredChannels(std::vector<ListedProgram>& channels) override;
    bool IsSource() override;
    uint32_t GetWindowFirst() override;
    uint32_t GetWindowLast() override;
    void GetWindowBitmap(std::string& text) override;
    void ResetWindow() override;
    bool GetStreamHeader(StreamPacket& out) override;
    bool ReadWindowPacket(uint32_t seq, CByteBuffer& writer) override;
    bool InsertWindowPacket(const StreamPacket& packet) override;
    bool GetChannelId(uint8_t* id) override;
    bool AdmitAddress(const PeerAddress&) override { return false; }
    void OnStreamHeader(const StreamPacket&) override {}

    bool IsRunning() const { return m_bRunning.load(); }
    bool IsReady(MediatorPart part) const { return (m_nReady.load() & part) == part; }
    PeerAddress GetTrackerAddress();
    MMSEngine* GetStreamServer() const { return m_pStreamServer.get(); }
    LiveDistributionEngine* GetDistribution() const { return m_pDistribution.get(); }
    CProtocol* GetModule(const std::string& name) const;

private:
    void fn_vSetReady(MediatorPart part, bool ready);
    template <class Engine> void fn_vCreateStreamEngine(std::unique_ptr<Engine>& slot);
    template <class Engine>
    void fn_vDestroyStreamEngine(std::unique_ptr<Engine>& slot, MediatorPart part);
    // The channel's program record: name cut to its field, id, live kind.
    bool fn_bChannelRecord(struct ProgramRecord& record);
    class CIntfTrackerBooster* fn_pTracker() const;
    // The peers the tracker engine learnt for the channel's id; none without either.
    bool fn_bTrackerPeers(std::vector<PeerAddress>& found);

    std::unique_ptr<CNetEngine> m_pStreamEngine;
    std::unique_ptr<CNetEngine> m_pGossipEngine;
    CListener* m_pListener = nullptr;
    std::atomic<LiveChannel*> m_pChannel{nullptr};
    CProgClientProtocol* m_pProgramClient = nullptr;
    std::unique_ptr<MMSEngine> m_pStreamServer;
    std::unique_ptr<LiveDistributionEngine> m_pDistribution;
    std::unique_ptr<GossipEngine> m_pGossip;
    std::map<std::string, CProtocol*> m_mModules;
    CProtocol* m_pProcessTracker;
    std::atomic<unsigned> m_nReady{0};
    std::atomic<bool> m_bRunning{false};
    std::mutex m_mxTracker;
    PeerAddress m_cTracker;
};
