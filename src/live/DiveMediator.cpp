/*
 * Readiness is kept as a bit set: the listener, the program client, the stream server (set once it
 * opens a source), the distribution side (set when a source view is attached) and gossip each set
 * one bit. Start runs both socket engines only when all five bits are set. Detaching the listener,
 * the destroy calls and the destructor each call Stop before they unregister or free anything. The
 * channel pointer is atomic and is set only while empty, and the queries about it answer false, 0
 * or nothing while no channel is held.
 */
#include "DiveMediator.h"

#include "CByteBuffer.h"
#include "CIntfTrackerBooster.h"
#include "CListener.h"
#include "CProgClientProtocol.h"
#include "GossipEngine.h"
#include "LiveChannel.h"
#include "LiveDistributionEngine.h"
#include "MMSEngine.h"
#include "ProgramRecord.h"
#include "TrackerAddress.h"

#include <algorithm>
#include <cstring>

DiveMediator::DiveMediator(CProtocol* processTracker)
    : m_pStreamEngine(std::make_unique<CNetEngine>()),
      m_pGossipEngine(std::make_unique<CNetEngine>()), m_pProcessTracker(processTracker) {}

DiveMediator::~DiveMediator() {
    // Stop withdraws the program and halts the socket engines while every engine still exists.
    Stop();
    // The engines' pools go before the socket engines that run them.
    m_pStreamServer.reset();
    m_pDistribution.reset();
    m_pGossip.reset();
    m_mModules.clear();
    m_pStreamEngine.reset();
    m_pGossipEngine.reset();
}

void DiveMediator::fn_vSetReady(MediatorPart part, bool ready) {
    // A false ready clears the bit through its complement: MEDIATOR_STREAM_SERVER (4) turns a full
    // 0b11111 into 0b11011.
    if (ready)
        m_nReady |= part;
    else
        m_nReady &= ~static_cast<unsigned>(part);
}

void DiveMediator::AttachListener(CListener* listener) {
    // A null listener is ignored and leaves the ready bit as it was.
    if (!listener)
        return;
    m_pListener = listener;
    fn_vSetReady(MEDIATOR_LISTENER, true);
}

void DiveMediator::DetachListener() {
    if (!m_pListener)
        return;
    // The engines stop before the listener is dropped, and the cleared bit keeps Start refusing
    // until a listener is attached again.
    Stop();
    m_pListener = nullptr;
    fn_vSetReady(MEDIATOR_LISTENER, false);
}

void DiveMediator::AttachProgramClient(CProgClientProtocol* client) {
    // The first client stays. A second client, or a null one, is ignored until DetachProgramClient
    // runs.
    if (m_pProgramClient || !client)
        return;
    m_pProgramClient = client;
    fn_vSetReady(MEDIATOR_PROGRAM_CLIENT, true);
}

int DiveMediator::DetachProgramClient() {
    // Unlike DetachListener, this drops the client without stopping the engines; the result is
    // always 0.
    m_pProgramClient = nullptr;
    fn_vSetReady(MEDIATOR_PROGRAM_CLIENT, false);
    return 0;
}

void DiveMediator::SetChannel(LiveChannel* channel) {
    // compare_exchange sets the channel only while none is held, so a second SetChannel is ignored
    // until TakeChannel empties the slot.
    LiveChannel* none = nullptr;
    m_pChannel.compare_exchange_strong(none, channel);
}

LiveChannel* DiveMediator::TakeChannel() {
    // Returns the held channel, or null, and empties the slot in one atomic step.
    return m_pChannel.exchange(nullptr);
}

// An engine on the stream socket engine, registered with the listener; none without
// a listener.
template <class Engine> void DiveMediator::fn_vCreateStreamEngine(std::unique_ptr<Engine>& slot) {
    // Does nothing if the engine exists or no listener is attached. The ready bit is set later, by
    // OpenStreamSource or AttachSourceView, not here.
    if (slot || !m_pListener)
        return;
    slot = std::make_unique<Engine>(m_pStreamEngine.get(), this);
    m_pListener->fn_vRegisterProtocol(slot.get());
}

template <class Engine>
void DiveMediator::fn_vDestroyStreamEngine(std::unique_ptr<Engine>& slot, MediatorPart part) {
    // Stopping first halts the socket engine before the engine it runs is unregistered and
    // destroyed.
    Stop();
    if (slot && m_pListener)
        m_pListener->fn_vUnregisterProtocol(slot.get());
    slot.reset();
    fn_vSetReady(part, false);
}

void DiveMediator::CreateStreamServer() {
    fn_vCreateStreamEngine(m_pStreamServer);
}

void DiveMediator::DestroyStreamServer() {
    fn_vDestroyStreamEngine(m_pStreamServer, MEDIATOR_STREAM_SERVER);
}

void DiveMediator::CreateDistribution() {
    fn_vCreateStreamEngine(m_pDistribution);
}

void DiveMediator::DestroyDistribution() {
    fn_vDestroyStreamEngine(m_pDistribution, MEDIATOR_DISTRIBUTION);
}

void DiveMediator::CreateGossipAndTracker() {
    // Repeated calls leave existing modules in place and only set the ready bit again.
    if (!m_mModules.contains(GOSSIP_MODULE)) {
        m_pGossip = std::make_unique<GossipEngine>(m_pGossipEngine.get(), this);
        m_mModules[GOSSIP_MODULE] = m_pGossip.get();
        if (m_pListener)
            m_pListener->fn_vRegisterProtocol(m_pGossip.get());
    }
    // Without a process tracker the map gets no tracker entry, yet gossip still counts as ready,
    // and fn_pTracker then yields null.
    if (!m_mModules.contains(TRACKER_MODULE) && m_pProcessTracker)
        m_mModules[TRACKER_MODULE] = m_pProcessTracker;
    fn_vSetReady(MEDIATOR_GOSSIP, true);
}

void DiveMediator::DestroyModules() {
    if (m_mModules.empty())
        return;
    Stop();
    // Every module, the borrowed tracker included, is unregistered from the listener; of the
    // modules, only the gossip engine is owned here and destroyed.
    for (const auto& [name, engine] : m_mModules) {
        if (m_pListener)
            m_pListener->fn_vUnregisterProtocol(engine);
    }
    // The tracker engine stays: the video-on-demand side keeps using it.
    m_mModules.clear();
    m_pGossip.reset();
    fn_vSetReady(MEDIATOR_GOSSIP, false);
}

bool DiveMediator::Start() {
    // Returns false unless all five parts are ready and the engines are not already running.
    if (m_nReady.load() != MEDIATOR_ALL_PARTS || m_bRunning.load())
        return false;
    m_pStreamEngine->fn_vStartEngine();
    m_pStreamEngine->fn_vStartMonitor();
    m_pGossipEngine->fn_vStartEngine();
    m_pGossipEngine->fn_vStartMonitor();
    m_bRunning = true;
    return true;
}

void DiveMediator::Stop() {
    if (!m_bRunning.load())
        return;
    ProgramRecord record;
    // The channel's program is withdrawn from the program client before the engines stop.
    if (m_pProgramClient && fn_bChannelRecord(record))
        m_pProgramClient->RemoveProgram(record);
    m_pStreamEngine->fn_vStopEngine();
    m_pStreamEngine->fn_vStopMonitor();
    m_pGossipEngine->fn_vStopEngine();
    m_pGossipEngine->fn_vStopMonitor();
    m_bRunning = false;
    // The distribution's channel state is reset only after the socket engines have stopped.
    if (m_pDistribution)
        m_pDistribution->ResetChannelState();
}

bool DiveMediator::StartListener() {
    bool started = m_pListener && m_pListener->fn_bStart();
    // fn_bStart is called before started is tested, so the program client starts even when the
    // listener is absent or fails. With a client the result is true only if both started; without
    // one it is the listener's result.
    if (m_pProgramClient)
        started = m_pProgramClient->fn_bStart() && started;
    return started;
}

void DiveMediator::StopListener() {
    if (m_pListener)
        m_pListener->fn_vStop();
    if (m_pProgramClient)
        m_pProgramClient->fn_vStop();
}

CProtocol* DiveMediator::GetModule(const std::string& name) const {
    // An unknown name yields null.
    auto it = m_mModules.find(name);
    return it == m_mModules.end() ? nullptr : it->second;
}

CIntfTrackerBooster* DiveMediator::fn_pTracker() const {
    // Null when there is no tracker entry or the entry is not a CIntfTrackerBooster.
    return dynamic_cast<CIntfTrackerBooster*>(GetModule(TRACKER_MODULE));
}

bool DiveMediator::fn_bChannelRecord(ProgramRecord& record) {
    LiveChannel* channel = m_pChannel.load();
    // Without a channel the record is left untouched and the result is false.
    if (!channel)
        return false;
    fn_vSetProgramName(record, channel->GetName());
    ChannelId id{};
    (void)channel->GetId(id);
    std::memcpy(record.aId, id.data(), id.size());
    record.nKind = PROGRAM_KIND_LIVE;
    return true;
}

bool DiveMediator::fn_bTrackerPeers(std::vector<PeerAddress>& found) {
    uint8_t id[20];
    CIntfTrackerBooster* tracker = fn_pTracker();
    // Short-circuits: without a tracker or a channel id, the tracker is never asked.
    return tracker && GetChannelId(id) && tracker->fn_bGetPeers(id, found);
}

void DiveMediator::GetTrackerPeers(std::vector<PeerRecord>& peers) {
    std::vector<PeerAddress> found;
    fn_bTrackerPeers(found);
    for (const PeerAddress& address : found) {
        PeerRecord record;
        // Zero padded; a 64-character text fills the field without a terminator.
        std::memcpy(record.szAddress, address.sAddress.data(),
                    std::min(address.sAddress.size(), sizeof(record.szAddress)));
        record.usPort = address.usPort;
        bool known = false;
        // Each address is checked against every entry, including those appended earlier in this
        // loop, so an address the tracker repeats is added once.
        for (const PeerRecord& held : peers)
            known = known || held.fn_bSameAddress(record);
        if (!known)
            peers.push_back(record);
    }
}

void DiveMediator::AppendTrackerPeers(std::vector<PeerAddress>& peers) {
    std::vector<PeerAddress> found;
    fn_bTrackerPeers(found);
    // Unlike GetTrackerPeers, this appends every address found without removing duplicates.
    peers.insert(peers.end(), found.begin(), found.end());
}

void DiveMediator::AnnounceChannel() {
    PeerAddress local;
    if (m_pListener) {
        std::string text;
        uint16_t port = 0;
        m_pListener->fn_vGetLocalAddress(text, port);
        // An empty text leaves the default address in place, while the port is taken even when it
        // is 0.
        if (!text.empty())
            local.sAddress = text;
        local.usPort = port;
    }
    ProgramRecord record;
    // Without a channel nothing is announced, either to the tracker or to the program client.
    if (!fn_bChannelRecord(record))
        return;
    if (CIntfTrackerBooster* tracker = fn_pTracker())
        tracker->fn_bAddAnnounce(GetTrackerAddress(), local, record.aId);
    if (!m_pProgramClient)
        return;
    // A source registers a live program; a viewer registers an ordinary program with an empty
    // string argument.
    if (IsSource())
        m_pProgramClient->AddLiveProgram(record);
    else
        m_pProgramClient->AddProgram(record, std::string());
}

void DiveMediator::SetTrackerAddress(const std::string& url) {
    // The lock pairs with the one in GetTrackerAddress, which returns a copy taken under it.
    std::lock_guard<std::mutex> guard(m_mxTracker);
    m_cTracker = fn_cTrackerAddressOf(url);
}

PeerAddress DiveMediator::GetTrackerAddress() {
    std::lock_guard<std::mutex> guard(m_mxTracker);
    return m_cTracker;
}

void DiveMediator::AttachSourceView(const StreamPacket*, bool, CIntfStreamPacketBuf*) {
    // The header, role flag and view are not used; attaching only marks the distribution part
    // ready.
    fn_vSetReady(MEDIATOR_DISTRIBUTION, true);
}

void DiveMediator::OpenStreamSource(const std::string& url) {
    // Without a stream server the URL is dropped and the ready bit stays clear, so Start keeps
    // refusing.
    if (!m_pStreamServer)
        return;
    m_pStreamServer->OpenStreamSource(url);
    fn_vSetReady(MEDIATOR_STREAM_SERVER, true);
}

void DiveMediator::GetRegisteredChannels(std::vector<ListedProgram>& channels) {
    if (!m_pProgramClient)
        return;
    std::vector<ListedProgram> all;
    m_pProgramClient->GetAllPrograms(all);
    for (ListedProgram& program : all) {
        // Only live programs are moved out of the local list and appended, and entries already in
        // channels stay.
        if (program.cRecord.nKind == PROGRAM_KIND_LIVE)
            channels.push_back(std::move(program));
    }
}

bool DiveMediator::IsSource() {
    LiveChannel* channel = m_pChannel.load();
    return channel && channel->GetRole() == CHANNEL_ROLE_SOURCE;
}

uint32_t DiveMediator::GetWindowFirst() {
    LiveChannel* channel = m_pChannel.load();
    // Without a channel this returns 0, the same value as a window whose first is 0.
    return channel ? channel->GetWindow().GetFirst() : 0;
}

uint32_t DiveMediator::GetWindowLast() {
    LiveChannel* channel = m_pChannel.load();
    return channel ? channel->GetWindow().GetLast() : 0;
}

void DiveMediator::GetWindowBitmap(std::string& text) {
    // Without a channel, text keeps what it already held.
    if (LiveChannel* channel = m_pChannel.load())
        text = channel->GetWindow().GetBitmapText();
}

void DiveMediator::ResetWindow() {
    if (LiveChannel* channel = m_pChannel.load())
        channel->GetWindow().Reset();
}

bool DiveMediator::GetStreamHeader(StreamPacket& out) {
    LiveChannel* channel = m_pChannel.load();
    return channel && channel->CopyStreamHeader(out);
}

bool DiveMediator::ReadWindowPacket(uint32_t seq, CByteBuffer& writer) {
    LiveChannel* channel = m_pChannel.load();
    StreamPacket packet;
    // False when there is no channel or the window holds no packet with exactly this sequence
    // number.
    if (!channel || !channel->GetWindow().ReadExact(seq, packet))
        return false;
    // Writes seq and length as big-endian 32-bit words, then the data, so a 3-byte packet adds 4 +
    // 4 + 3 = 11 bytes. A failed append ends the chain, but whatever was appended before it stays
    // in writer.
    return writer.fn_bAppendU32BE(packet.GetSeq()) && writer.fn_bAppendU32BE(packet.GetLength()) &&
           writer.fn_bAppendBytes(packet.GetData(), packet.GetLength());
}

bool DiveMediator::InsertWindowPacket(const StreamPacket& packet) {
    LiveChannel* channel = m_pChannel.load();
    return channel && channel->InsertPacket(packet);
}

bool DiveMediator::GetChannelId(uint8_t* id) {
    LiveChannel* channel = m_pChannel.load();
    ChannelId held;
    // A null id or a missing channel gives false without writing; otherwise id must have room for
    // all the bytes of the held id.
    if (!id || !channel || !channel->GetId(held))
        return false;
    std::memcpy(id, held.data(), held.size());
    return true;
}
