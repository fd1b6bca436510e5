/*
 * Builds test inputs for the live code: little-endian integers, "$"-framed origin frames, stream
 * packets and numbered strings. It also supplies a fake tracker and a fake program client that
 * record what they are given under a mutex, so a test thread can read them while the code under
 * test calls them from another thread. MediatorRig connects a loopback listener and the fake
 * program client to a mediator. It prepares a channel in a fixed order and tears everything down
 * in its destructor.
 */
#include "LiveTestSupport.h"

#include <gtest/gtest.h>

namespace lt {

// Low byte first: 0x1234 gives the bytes 34 12.
std::string u16le(uint16_t value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// Two little-endian halves, low half first: 0x01020304 gives 04 03 02 01.
std::string u32le(uint32_t value) {
    return u16le(static_cast<uint16_t>(value)) + u16le(static_cast<uint16_t>(value >> 16));
}

// The frame is '$', the letter, the body length as two little-endian bytes, then the body; the
// cast keeps only the low 16 bits, so a body over 65535 bytes gets a wrapped length.
std::string frame(char letter, const std::string& body) {
    return std::string{'$', letter} + u16le(static_cast<uint16_t>(body.size())) + body;
}

// The body is the location (4 bytes LE), four zero bytes and the payload, so a 10-byte payload
// makes an 18-byte body and a 22-byte frame.
std::string dataFrame(uint32_t location, const std::string& payload) {
    return frame('D', u32le(location) + std::string(4, '\0') + payload);
}

StreamPacket packet(int32_t kind, uint32_t seq, const std::string& payload) {
    StreamPacket made;
    made.SetPayload(reinterpret_cast<const uint8_t*>(payload.data()),
                    static_cast<uint32_t>(payload.size()));
    made.SetKind(kind);
    made.SetSeq(seq);
    return made;
}

// A packet with no data buffer gives an empty string instead of building from a null pointer.
std::string payloadOf(const StreamPacket& packet) {
    if (!packet.GetData())
        return std::string();
    return std::string(reinterpret_cast<const char*>(packet.GetData()), packet.GetLength());
}

std::string numbered(const char* prefix, uint32_t number) {
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

// Answers only for the single hash last given to setPeers, returning false for any other; peers
// are appended, so the caller's vector is not cleared.
bool FakeTracker::fn_bGetPeers(const uint8_t infoHash[20], std::vector<PeerAddress>& peers) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (std::string(reinterpret_cast<const char*>(infoHash), 20) != m_sPeerHash)
        return false;
    peers.insert(peers.end(), m_vPeers.begin(), m_vPeers.end());
    return true;
}

// Every announce is kept in order and reported as a success.
bool FakeTracker::fn_bAddAnnounce(const PeerAddress& tracker, const PeerAddress& local,
                                  const uint8_t infoHash[20]) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_vAnnounces.push_back(
        {tracker, local, std::string(reinterpret_cast<const char*>(infoHash), 20)});
    return true;
}

void FakeTracker::setPeers(const std::string& hash, std::vector<PeerAddress> peers) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_sPeerHash = hash;
    m_vPeers = std::move(peers);
}

std::vector<FakeTracker::Announce> FakeTracker::announces() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_vAnnounces;
}

void FakeProgramClient::AddProgram(const ProgramRecord& record, const std::string&) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_vCalls.push_back({"AddProgram", record});
}

int FakeProgramClient::AddLiveProgram(const ProgramRecord& record) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_vCalls.push_back({"AddLiveProgram", record});
    return 0;
}

void FakeProgramClient::RemoveProgram(const ProgramRecord& record) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_vCalls.push_back({"RemoveProgram", record});
}

// Reads vListed without the mutex; it returns the number of listed programs appended.
int FakeProgramClient::GetAllPrograms(std::vector<ListedProgram>& programs) {
    programs.insert(programs.end(), vListed.begin(), vListed.end());
    return static_cast<int>(vListed.size());
}

std::vector<FakeProgramClient::Call> FakeProgramClient::calls() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_vCalls;
}

// Port 0 lets the system pick a free port; a failed open is recorded as a test failure, but the
// rig is still built and attached.
MediatorRig::MediatorRig() {
    listener.fn_vSetLocalAddress("127.0.0.1");
    if (!listener.fn_bOpen(0))
        ADD_FAILURE() << "the mediator rig could not open a listener";
    mediator.AttachListener(&listener);
    mediator.AttachProgramClient(&programs);
}

// Stops the mediator and takes the channel back before its server, distribution and modules are
// destroyed, and only then stops the listener.
MediatorRig::~MediatorRig() {
    mediator.Stop();
    mediator.TakeChannel();
    mediator.DestroyStreamServer();
    mediator.DestroyDistribution();
    mediator.DestroyModules();
    listener.fn_vStop();
}

// The channel is set on the mediator first, then the stream server and distribution are created,
// then OnChannelPrepare runs, then gossip and tracker; a second call replaces the previous channel
// object.
LiveChannel& MediatorRig::prepareChannel(const LiveChannelSettings& settings) {
    channel = std::make_unique<LiveChannel>(settings, &mediator);
    mediator.SetChannel(channel.get());
    mediator.CreateStreamServer();
    mediator.CreateDistribution();
    mediator.OnChannelPrepare();
    mediator.CreateGossipAndTracker();
    return *channel;
}

// The channel is started before the mediator, and only the mediator's result is returned.
bool MediatorRig::startChannel(const LiveChannelSettings& settings) {
    prepareChannel(settings).Start();
    return mediator.Start();
}

} // namespace lt
