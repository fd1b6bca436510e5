// The live mediator: tracker address, tracker peers, channel id and header, the
// announce and program registration, start and stop of its engines.
#include "CByteBuffer.h"
#include "CListener.h"
#include "CSha1.h"
#include "DiveMediator.h"
#include "LiveChannel.h"
#include "LiveTestSupport.h"
#include "NetTestSupport.h"
#include "TrackerAddress.h"

#include <gtest/gtest.h>

#include <cstring>

// One URL, with the host and port the mediator is expected to take from it.
struct TrackerCase {
    std::string sUrl;
    std::string sHost;
    uint16_t usPort;
};

class TrackerAddresses : public ::testing::TestWithParam<TrackerCase> {};

// The mediator gets no tracker engine; only the URL parsing is exercised.
TEST_P(TrackerAddresses, HostAndPortOfAUrlWithoutPath) {
    const TrackerCase& c = GetParam();
    DiveMediator mediator(nullptr);
    mediator.SetTrackerAddress(c.sUrl);
    PeerAddress address = mediator.GetTrackerAddress();
    EXPECT_EQ(address.sAddress, c.sHost) << c.sUrl;
    EXPECT_EQ(address.usPort, c.usPort) << c.sUrl;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, TrackerAddresses,
    ::testing::Values(TrackerCase{"http://10.0.0.1:6969", "10.0.0.1", 6969},
                      TrackerCase{"http://10.0.0.1:6969/announce", "0.0.0.0", 0},
                      TrackerCase{"http://tracker.example:80", "tracker.example", 80},
                      TrackerCase{"http://10.0.0.1", "10.0.0.1", 0},
                      TrackerCase{"http://10.0.0.1:", "10.0.0.1", 0},
                      TrackerCase{"http://10.0.0.1:12ab", "10.0.0.1", 12},
                      TrackerCase{"http://10.0.0.1:99999", "10.0.0.1", 0},
                      TrackerCase{"https://10.0.0.1:6969", "0.0.0.0", 0},
                      TrackerCase{"", "0.0.0.0", 0},
                      TrackerCase{"http://" + std::string(80, 'h') + ":1", std::string(63, 'h'),
                                  1}));

namespace {
// The channel id a source derives: the SHA-1 digest of the given bytes, here a whole header frame.
ChannelId idOf(const std::string& bytes) {
    ChannelId id;
    CSha1::fn_vDigest(bytes.data(), bytes.size(), id.data());
    return id;
}

// The id's bytes as a string, for comparison with tracker hashes and id buffers.
std::string raw(const ChannelId& id) {
    return std::string(reinterpret_cast<const char*>(id.data()), id.size());
}

// The fixture wraps one rig. Its references are declared after m_rig because members are
// initialised in declaration order.
class Mediator : public ::testing::Test {
protected:
    // This prepares the channel but does not start it, so each test decides when the channel's
    // sources start.
    void prepareChannel(ChannelRole role, AnnounceMode announce, const std::string& id) {
        LiveChannelSettings settings;
        settings.sName = "Channel One";
        settings.eRole = role;
        settings.eAnnounce = announce;
        settings.sId = id;
        settings.sTrackerUrl = "http://10.9.8.7:6969";
        m_rig.prepareChannel(settings);
    }

    lt::MediatorRig m_rig;
    CListener& m_listener = m_rig.listener;
    lt::FakeTracker& m_tracker = m_rig.tracker;
    lt::FakeProgramClient& m_programs = m_rig.programs;
    DiveMediator& m_mediator = m_rig.mediator;
    std::unique_ptr<LiveChannel>& m_channel = m_rig.channel;
};
} // namespace

// Start is refused until the channel has started, then succeeds once; a second Start while running
// returns false.
TEST_F(Mediator, StartsOnlyOnceTheChannelsSourcesStarted) {
    prepareChannel(CHANNEL_ROLE_VIEWER, ANNOUNCE_AT_START, std::string(20, 'a'));
    EXPECT_FALSE(m_mediator.Start());
    EXPECT_FALSE(m_mediator.IsRunning());
    m_channel->Start();
    EXPECT_TRUE(m_mediator.IsReady(MEDIATOR_ALL_PARTS));
    EXPECT_TRUE(m_mediator.Start());
    EXPECT_TRUE(m_mediator.IsRunning());
    EXPECT_FALSE(m_mediator.Start()) << "a second start does nothing";
    m_mediator.Stop();
    EXPECT_FALSE(m_mediator.IsRunning());
}

// Without an attached listener, neither the stream server nor the distribution is created, and
// Start fails.
TEST_F(Mediator, WithoutAListenerNothingIsCreatedAndStartIsRefused) {
    DiveMediator bare(&m_tracker);
    bare.AttachProgramClient(&m_programs);
    bare.CreateStreamServer();
    bare.CreateDistribution();
    EXPECT_EQ(bare.GetStreamServer(), nullptr);
    EXPECT_EQ(bare.GetDistribution(), nullptr);
    EXPECT_FALSE(bare.Start());
}

// Announcing at start sends one announce to the tracker taken from the URL, with the listener's
// loopback address and the id as hash. The Start and Stop pair then adds the program and removes
// it by that id.
TEST_F(Mediator, AViewerIsAnnouncedAtStartAndRegisteredAsAProgram) {
    prepareChannel(CHANNEL_ROLE_VIEWER, ANNOUNCE_AT_START, std::string(20, '\x42'));
    m_channel->Start();
    auto announces = m_tracker.announces();
    ASSERT_EQ(announces.size(), 1u);
    EXPECT_EQ(announces[0].cTracker, (PeerAddress{"10.9.8.7", 6969}));
    EXPECT_EQ(announces[0].cLocal, (PeerAddress{"127.0.0.1", m_listener.fn_usPort()}));
    EXPECT_EQ(announces[0].sHash, std::string(20, '\x42'));
    ASSERT_TRUE(m_mediator.Start());
    m_mediator.Stop();
    auto calls = m_programs.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].sOperation, "AddProgram");
    EXPECT_EQ(fn_sProgramName(calls[0].cRecord), "Channel One");
    EXPECT_EQ(calls[0].cRecord.nKind, PROGRAM_KIND_LIVE);
    EXPECT_EQ(calls[1].sOperation, "RemoveProgram");
    EXPECT_EQ(std::memcmp(calls[1].cRecord.aId, std::string(20, '\x42').data(), 20), 0);
}

TEST_F(Mediator, ASourceTakesItsIdFromTheFirstHeaderOnly) {
    // A source with no id announces nothing until a header arrives.
    prepareChannel(CHANNEL_ROLE_SOURCE, ANNOUNCE_ON_HEADER, "");
    m_channel->Start();
    EXPECT_TRUE(m_tracker.announces().empty()) << "a source waits for its header";
    uint8_t id[20];
    std::memset(id, 0x77, sizeof(id));
    // Before then, GetChannelId fails without writing the buffer, and it also fails on a null
    // buffer.
    EXPECT_FALSE(m_mediator.GetChannelId(id));
    EXPECT_EQ(id[0], 0x77) << "the buffer is left untouched";
    EXPECT_FALSE(m_mediator.GetChannelId(nullptr));

    const std::string first = lt::frame('H', lt::u32le(0) + "first header");
    const std::string second = lt::frame('H', lt::u32le(0) + "second header");
    // The id is the SHA-1 of the first header frame, and the single announce uses it; the stored
    // header, however, is replaced by the second frame.
    m_channel->TakeStreamHeader(reinterpret_cast<const uint8_t*>(first.data()), first.size());
    m_channel->TakeStreamHeader(reinterpret_cast<const uint8_t*>(second.data()), second.size());
    ASSERT_TRUE(m_mediator.GetChannelId(id));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(id), 20), raw(idOf(first)));
    StreamPacket header;
    ASSERT_TRUE(m_mediator.GetStreamHeader(header));
    EXPECT_EQ(lt::payloadOf(header), second);
    EXPECT_EQ(header.GetKind(), STREAM_PACKET_HEADER);
    ASSERT_EQ(m_tracker.announces().size(), 1u);
    EXPECT_EQ(m_tracker.announces()[0].sHash, raw(idOf(first)));
    auto calls = m_programs.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].sOperation, "AddLiveProgram");
    EXPECT_TRUE(m_mediator.IsSource());
}

TEST_F(Mediator, TrackerPeersAreDeduplicatedButAppendedPeersAreNot) {
    const std::string id(20, '\x05');
    prepareChannel(CHANNEL_ROLE_VIEWER, ANNOUNCE_NONE, id);
    m_tracker.setPeers(id, {{"10.0.0.1", 7000}, {"10.0.0.2", 7000}, {"10.0.0.1", 7001}});
    std::vector<PeerRecord> records;
    m_mediator.GetTrackerPeers(records);
    m_mediator.GetTrackerPeers(records);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_STREQ(records[1].szAddress, "10.0.0.2");
    EXPECT_EQ(records[2].usPort, 7001);
    EXPECT_EQ(records[0].eStatus, PEER_CONNECTION_STARTED);
    std::vector<PeerAddress> listed;
    m_mediator.AppendTrackerPeers(listed);
    m_mediator.AppendTrackerPeers(listed);
    EXPECT_EQ(listed.size(), 6u);
}

// A channel with no id gets no records, even though the tracker holds peers for an id.
TEST_F(Mediator, WithoutATrackerOrAnIdThereAreNoPeers) {
    prepareChannel(CHANNEL_ROLE_VIEWER, ANNOUNCE_NONE, "");
    m_tracker.setPeers(std::string(20, '\0'), {{"10.0.0.1", 7000}});
    std::vector<PeerRecord> records;
    m_mediator.GetTrackerPeers(records);
    EXPECT_TRUE(records.empty());
    // Without a tracker engine no tracker module exists, yet announcing and destroying modules
    // must still run through.
    DiveMediator trackerless(nullptr);
    trackerless.AttachListener(&m_listener);
    trackerless.CreateGossipAndTracker();
    EXPECT_EQ(trackerless.GetModule(DiveMediator::TRACKER_MODULE), nullptr);
    trackerless.AnnounceChannel();
    trackerless.DestroyModules();
}

// DestroyModules drops the gossip module, and IsReady for gossip turns false. The tracker stays
// the rig's object and is registered again on recreate.
TEST_F(Mediator, DestroyModulesKeepsTheTrackerEngine) {
    prepareChannel(CHANNEL_ROLE_VIEWER, ANNOUNCE_NONE, "");
    EXPECT_EQ(m_mediator.GetModule(DiveMediator::TRACKER_MODULE), &m_tracker);
    ASSERT_NE(m_mediator.GetModule(DiveMediator::GOSSIP_MODULE), nullptr);
    m_mediator.DestroyModules();
    EXPECT_EQ(m_mediator.GetModule(DiveMediator::GOSSIP_MODULE), nullptr);
    EXPECT_FALSE(m_mediator.IsReady(MEDIATOR_GOSSIP));
    // The tracker engine was not deleted: it is still the one entered again.
    m_mediator.CreateGossipAndTracker();
    EXPECT_EQ(m_mediator.GetModule(DiveMediator::TRACKER_MODULE), &m_tracker);
    // The fake tracker has no peers for an id it was never given.
    std::vector<PeerAddress> none;
    EXPECT_FALSE(
        m_tracker.fn_bGetPeers(reinterpret_cast<const uint8_t*>("01234567890123456789"), none));
}

// The record is a 4-byte number and a 4-byte length, both most significant byte first, then the
// payload: 0x01020304 and 3 give 01 02 03 04 00 00 00 03 followed by 'abc', 11 bytes.
TEST_F(Mediator, ReadWindowPacketWritesNumberLengthAndPayload) {
    prepareChannel(CHANNEL_ROLE_VIEWER, ANNOUNCE_NONE, "");
    ASSERT_TRUE(m_mediator.InsertWindowPacket(lt::packet(STREAM_PACKET_DATA, 0x01020304, "abc")));
    CByteBuffer writer;
    ASSERT_TRUE(m_mediator.ReadWindowPacket(0x01020304, writer));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(writer.fn_pData()), writer.fn_nLength()),
              std::string("\x01\x02\x03\x04\x00\x00\x00\x03"
                          "abc",
                          11));
    // A missing number returns false and leaves the writer empty.
    CByteBuffer untouched;
    EXPECT_FALSE(m_mediator.ReadWindowPacket(7, untouched));
    EXPECT_EQ(untouched.fn_nLength(), 0u);
    // With one packet, the window's first and last are both its number, and the bitmap ends with
    // '1' for it.
    EXPECT_EQ(m_mediator.GetWindowFirst(), 0x01020304u);
    EXPECT_EQ(m_mediator.GetWindowLast(), 0x01020304u);
    std::string bitmap;
    m_mediator.GetWindowBitmap(bitmap);
    EXPECT_EQ(bitmap.back(), '1');
    m_mediator.ResetWindow();
    EXPECT_EQ(m_mediator.GetWindowLast(), 0u);
}

// Only live programs are returned: both film entries are dropped and the one live entry is kept.
// With the program client detached, the list is empty.
TEST_F(Mediator, RegisteredChannelsAreTheLiveProgramsOfTheList) {
    ListedProgram film;
    film.cRecord.nKind = PROGRAM_KIND_VOD;
    film.sLink = "lkvod://film";
    ListedProgram news;
    news.cRecord.nKind = PROGRAM_KIND_LIVE;
    news.sLink = "lklive://news";
    m_programs.vListed = {film, news, film};
    std::vector<ListedProgram> channels;
    m_mediator.GetRegisteredChannels(channels);
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels[0].sLink, "lklive://news");
    m_mediator.DetachProgramClient();
    channels.clear();
    m_mediator.GetRegisteredChannels(channels);
    EXPECT_TRUE(channels.empty());
}
